#pragma once
// What a screen reader hears of the dashboard: every instrument answers Qt's accessibility
// interface with its name, its kind and, on the run page, its value with unit ("Druck,
// Analoganzeige, 8,2 bar"); the button and the string sender can be pressed through it.

class TMXElement;
class QString;

// Installs the factory once; after that every instrument, present or future, answers.
void InstallInstrumentAccessibility();

// The instrument's kind as the edit page's add buttons name it ("Analoganzeige"), and its value
// as a screen reader reads it (empty where it has none, or on the edit page).
QString InstrumentKindName(const TMXElement& E);
QString InstrumentValueText(const TMXElement& E);
