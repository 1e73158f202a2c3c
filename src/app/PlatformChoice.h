#pragma once

// The program places its own windows, which a Wayland compositor does not let
// its clients do. So in a Wayland session that has an X server (Xwayland), the
// program runs through X11, with Wayland as the fallback; a platform the user
// chose (QT_QPA_PLATFORM) is kept.
namespace PlatformChoice {

// Before the application object exists: asks Qt for X11 first when the user
// chose nothing and an X display is named.
void preferX11();

// Once the application object exists: the environment is the user's again,
// so that programs started from here (the browser) choose for themselves.
void restoreEnvironment();

}  // namespace PlatformChoice
