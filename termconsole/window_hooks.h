#pragma once

namespace canteen::termconsole {

// Fills the administration window's hooks with the windows of this plug-in
// that are there: the terminal registry and the canteen settings.
void InstallWindowHooks();

} // namespace canteen::termconsole
