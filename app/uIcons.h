#pragma once
// The toolbar pictures of the main window, drawn in code on a silver background (the toolbar
// buttons make silver transparent).

#include <QImage>

inline constexpr int IconSize = 27; // a 29 x 29 button less its one-pixel border

QImage IconNewProject();
QImage IconOpenProject();
QImage IconSaveProjectAs();
QImage IconSaveProject();
QImage IconAbout();
