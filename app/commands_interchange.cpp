// Import, Export and Define Export Format commands of the main window.
#include "app/rivare_main.h"

void TForm1::MenuJobImportClick() {}

void TForm1::MenuJobExportClick() {}

void TForm1::MenuDefDataFormClick() {}
