#pragma once
// The main window: toolbar row, tab bar, connection status, one strip of buttons per page and
// the sheet area below. Its handlers only call the operations of the other units.

#include "app/uFitLabel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TIconButton;
class TMXShape;
class TRunHealthLine;
class TRunRecorderLine;
class TTabBar;
class TTerminal;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 954;
    static constexpr int DesignHeight = 463;

    explicit TMainForm(QWidget* Parent = nullptr);

    // Toolbar row.
    TIconButton* IconButton1; // new project
    TIconButton* IconButton2; // open project
    TIconButton* IconButton3; // save as
    TIconButton* IconButton4; // save
    TIconButton* IconButton5; // about
    TMXShape* Shape5;
    TMXShape* Shape6;
    TMXShape* Shape7;
    TMXShape* Shape8;
    TMXShape* ConnectStatus3;
    // Elided, with the whole status as tooltip, where the room beside the tabs is short.
    TFitLabel* StatusLabel;
    TMXShape* Alive;

    // Button strips, one page per main page.
    QStackedWidget* Notebook1;
    QWidget* PageRun;
    QWidget* PageEdit;
    QWidget* PageConsole;
    QWidget* PageTerm;
    QWidget* PageInterface;

    // Sheet area and property panel area.
    QWidget* Panel1;
    QWidget* PanelProperties;

    // PageRun.
    QPushButton* ButtonConnect;
    QPushButton* ButtonDisconnect;
    QPushButton* ButtonValReset;
    QLineEdit* EditSimulateRecv;
    QToolButton* BitBtnRecvSimu;
    QWidget* PanelRecvSimu;
    QLineEdit* EditSimulateSend;
    QToolButton* BitBtnSendSimu;
    QWidget* PanelSendSimu;
    // "Anzeige-Aktualisierung": the project's display refresh.
    QComboBox* ComboRefresh;
    // Run page: ports that lost their device and wait for it or got it back, with the times.
    TFitLabel* LabelLinkNote;
    // "Empfang": commands per second and rejected commands over every port; the group starts
    // at RunReceiveLeft and reaches to the window's right edge.
    static constexpr int RunReceiveLeft = 528;
    TRunHealthLine* RunHealth;
    // "Instrumente", below "Werte löschen": what the file recorders do.
    TRunRecorderLine* RunRecorders;
    // Pixels the recorders' line leaves free at its right end (the sessions button).
    int RunRecordersRoom = 0;
    // Asked before "Verbinden" connects (a replay ends first); false keeps it from connecting.
    std::function<bool()> BeforeConnect;
    // Opens the "Alarme" window (uAlarmList); it keeps to the right edge above "Empfang".
    QPushButton* ButtonAlarms;
    static constexpr int AlarmsWidth = 96;
    static constexpr int AlarmsLeft = DesignWidth - 8 - AlarmsWidth;

    // PageEdit.
    QToolButton* ButtonDelete;
    QPushButton* ButtonAddGraph;
    QPushButton* ButtonAddDigital;
    QPushButton* ButtonAddTimeChart;
    QPushButton* ButtonAddMultiTimeChart;
    QPushButton* ButtonAddRemoteLabel;
    QPushButton* ButtonAddStringSend;
    QPushButton* ButtonAddButton;
    QPushButton* ButtonAddLed;
    QPushButton* ButtonAddFileRec;
    QPushButton* ButtonAddXYChart;

    // PageConsole.
    TMXShape* StatusFrame1;
    QCheckBox* CheckBox2;
    QPushButton* ButtonClear1;
    QPushButton* ButtonConnect2;
    QPushButton* ButtonDisconnect2;
    QPlainTextEdit* Memo1;

    // PageTerm.
    TMXShape* StatusFrame;
    QCheckBox* CheckBox1;
    QPushButton* ButtonClear;
    QPushButton* ButtonConnect1;
    QPushButton* ButtonDisconnect1;
    QPlainTextEdit* Memo3;
    QPlainTextEdit* MemoTermMarks; // what "-" and "\\" mean

    // PageInterface.
    QToolButton* BitBtnEntf;
    QToolButton* BitBtnCom;
    QToolButton* BitBtnUdpRecv;
    QToolButton* BitBtnUdpSend;
    QToolButton* BitBtnTcpClient;
    QPlainTextEdit* Memo2;

    // The sheets of the interface, terminal and console pages go into Panel1 here; empty until
    // those pages exist (the page switcher skips an empty one).
    QPointer<QWidget> InterfaceSheet;
    QPointer<QWidget> TerminalSheet;
    QPointer<QWidget> ConsoleSheet;

    // Status shape, status label and heartbeat follow the engine.
    void AttachEngine(TTerminal* Engine);
    // The top row at the window's width: the tab bar stretches but stays as wide as its tabs;
    // the status frame keeps its right edge and grows to the left for a longer status, never
    // over the tabs; a status that still does not fit is elided.
    void PlaceTopRow();
    static constexpr int StatusGap = 6;     // pixels between the last tab and the status frame
    static constexpr int StatusPadding = 5; // inside the status frame, each side of the text

    // Handlers.
    void NewClick();
    void OpenClick();
    void SaveAsClick();
    void SaveClick();
    void IconButton5Click();
    void ButtonConnectClick();
    void ButtonDisconnectClick();
    void ButtonValResetClick();
    void BitBtnRecvSimuClick();
    void BitBtnSendSimuClick();
    void ButtonDeleteClick();
    void ButtonAddGraphClick();
    void ButtonAddDigitalClick();
    void ButtonAddTimeChartClick();
    void ButtonAddMultiTimeChartClick();
    void ButtonAddRemoteLabelClick();
    void ButtonAddStringSendClick();
    void ButtonAddButtonClick();
    void ButtonAddLedClick();
    void ButtonAddFileRecClick();
    void ButtonAddXYChartClick();
    void CheckBox2Change();
    void ButtonClear1Click();
    void CheckBox1Change();
    void ButtonClearClick();
    void BitBtnComClick();
    void BitBtnUdpRecvClick();
    void BitBtnUdpSendClick();
    void BitBtnTcpClientClick();
    void BitBtnEntfClick();
    // Close request: with unsaved changes the user is asked first (save, discard, cancel);
    // false when the window stays open. Otherwise the engine is disconnected.
    bool FormCloseQuery();

    // "Meldrix", or "Meldrix - name.mdrx" with a "*" while changes are unsaved.
    void UpdateTitle();
    // Window size and position between runs (program preferences, not the project).
    void SaveWindowPlace();
    void RestoreWindowPlace();
    static const QString WindowPlaceKey;

    // Gives a manual-command button its picture: the named picture resampled to the button
    // (less 2 pixels each side), its background colour made transparent.
    static void SetButtonPicture(QToolButton* Button, const QString& PictureName);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildToolbar();
    void BuildPageRun();
    void BuildPageEdit();
    void BuildPageConsole();
    void BuildPageTerm();
    void BuildPageInterface();
    // The refresh choice sets the engine's display refresh and follows it (a project opened).
    void AttachRefreshChoice(TTerminal* Engine);
    // Keyboard shortcuts and tooltips of the four file actions.
    void BuildShortcuts();
    bool PlaceRestored = false;
    // Enables each add button whose instrument class has registered its settings set.
    void UpdateAddButtons();
    friend void MainInit();
};

extern TMainForm* MainForm;
extern TTabBar* TabBar;

// Keeps Child filling its parent (sheets in the sheet area, the property form in its panel).
void FillParent(QWidget* Child);

// Creates a new instrument (or port) through the CreateObject of the class whose settings set
// has this name; nothing if the class is not registered. Returns the new object.
class TSaveable;
TSaveable* CreateThroughSet(const char* SetName);
