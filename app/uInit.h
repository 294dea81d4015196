#pragma once
// Start-up: the program entry's steps, MainInit (every global object in one fixed order) and
// SecondInit (repaints the edit images once the window is on screen).

// Builds every global object, the sample dashboard, and selects the edit page.
void MainInit();
// Runs once, at the first idle moment after start-up.
void SecondInit();

// The program entry after the application object exists: the main window, MainInit, the
// about window (hidden); then the main window is shown. The caller runs the message loop.
void StartProgram();
// After the message loop: the windows and everything on them go while the application object
// still exists.
void EndProgram();
