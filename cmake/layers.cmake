# The layer table: which layer each unit of the program belongs to, bottom first. A file may
# include files of its own layer and of the layers below it, never of a layer above; a lower layer
# reaches a higher one only through virtual functions, hooks (std::function) and Qt signals.
# cmake/CheckLayers.cmake enforces it (the CTest test `layering`), see docs/architecture.md.
#
# Entries are units (a path without the extension: "core/uTerminal" stands for uTerminal.h and
# uTerminal.cpp) or folders ending in "/" (every file directly in that folder that no unit entry
# names). A file that neither names is an error: a new unit takes its place here.

set(MELDRIX_LAYERS base session formula inputs decoder ports engine parts views instruments pages app)

# The library each layer's files are compiled into. Engine files include no Qt Gui, Widgets or
# Charts header.
set(MELDRIX_ENGINE_LAYERS base session formula inputs decoder ports engine)
set(MELDRIX_GUI_LAYERS parts views instruments pages app)

# Settings file format and the helpers everything uses: lists, value conversions, the unsaved
# mark, the sample banks, chart points and recorder files.
set(MELDRIX_LAYER_base
    core/uLists core/uConvert
    project/uFileLoader project/uFileChecks project/uProjectState
    ports/uWakePipe
    instruments/model/uLimits instruments/model/uSampleBank instruments/model/uChartPoints instruments/model/uChartReduce
    instruments/model/uChartPager
    instruments/model/uRecordFile)

# The session store: its file layout, writer thread and readers (the decoder hands values to it).
set(MELDRIX_LAYER_session session/)

# Lexer, parser and formula check.
set(MELDRIX_LAYER_formula formula/)

# The formula state of an instrument, without widgets.
set(MELDRIX_LAYER_inputs instruments/model/uElementInput)

# Channel table and decoder, the evaluator and dependency build, and what runs on the decoding
# and sampling threads for the instruments (sampling clock, chart and recorder feeds).
set(MELDRIX_LAYER_decoder core/uTerminal formula/UInterpreter instruments/model/)

# Port base and list, the port kinds, reconnect and health.
set(MELDRIX_LAYER_ports ports/)

# The engine's connect, poll, refresh and send over all ports; the project walk over ports and
# instruments and the project's own settings.
# The replay of a recorded session and the export of a span (session/replay/: they feed and
# read what the engine does).
set(MELDRIX_LAYER_engine core/uTerminalEngine session/uSessionLife project/ session/replay/)

# Instrument base and the drawing parts the instruments share.
set(MELDRIX_LAYER_parts instruments/parts/)

# The chart view and the property panel.
set(MELDRIX_LAYER_views instruments/charts/ instruments/properties/)

# The nine instruments.
set(MELDRIX_LAYER_instruments instruments/)

# The pages of the subsystems.
set(MELDRIX_LAYER_pages core/ui/ ports/ui/ project/ui/)

# Program entry, start-up, main window, run sheet, edit mode, copy and paste, tab bar.
set(MELDRIX_LAYER_app app/)

# The folders whose files the table covers.
set(MELDRIX_PROGRAM_FOLDERS core session formula ports project instruments app)

# Qt modules an engine file may not include.
set(MELDRIX_ENGINE_FORBIDDEN_QT QtGui QtWidgets QtCharts QtOpenGL QtOpenGLWidgets QtPrintSupport
    QtSvg QtSvgWidgets)
