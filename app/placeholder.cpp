// placeholder so the GUI library has a source until the forms land
