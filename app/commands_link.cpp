// Download and Upload commands of the main window.
#include "app/rivare_main.h"

void TForm1::MenuReceiveClick() {}

void TForm1::Menu_SendClick() {}
