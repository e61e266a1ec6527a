// What a screen reader sees of a radio button: besides what Qt shows of it,
// the titled frame it lies over labels it, as a frame it lay in would.  The
// vehicle-type buttons are children of the window, not of the frame
// "Fahrzeugtyp"; so labelled, Orca names the group when the focus enters it.
#pragma once

void InstallRadioButtonAccessible();
