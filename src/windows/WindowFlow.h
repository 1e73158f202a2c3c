#pragma once

// The procedures that move the user between the three windows.

// Shows the reader, loading it (and so opening it on the current book) when it
// is not loaded; a loaded reader is only brought forward.
void ShowReader();

// Unloads the library, then the reader. The title screen is left alone.
void UnloadAllWindows();

// Leaves the reader for the title screen: unloads the library and the reader,
// resumes (or, on a fresh load, starts) the tune, shows the title screen and
// puts the closing line over the title.
void ReturnToTitle();
