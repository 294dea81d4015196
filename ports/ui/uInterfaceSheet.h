#pragma once
// The interface page: one port box per port in a vertical list on the left, the settings of the
// selected port on the right. Boxes follow their ports: the page builds a box when a port is
// announced (button, project file, start-up) and the port deletes its box with itself.
// Everything here runs on the main thread.

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class TInterfaceSheet;
class TMXPort;
class TMXShape;
class TTcpClientPage;

// The panel of one port in the page's list.
class TPortBox : public QFrame {
    Q_OBJECT
public:
    static constexpr int BoxHeight = 55;

    // Appended to BoxList, placed below the last box.
    explicit TPortBox(TInterfaceSheet* Sheet);
    ~TPortBox() override;

    // Refreshes the one-line summary of the port's settings.
    virtual void UpdateText() {}
    // Refreshes the lines of the port's counters (shown once the port has been connected; the
    // box grows by them). Runs at each display refresh while connected.
    void UpdateHealth();
    // BoxHeight, and more while the counters are shown.
    int WantedHeight() const;

    void SetSelected(bool On);

    int PortKind = 0; // 1 serial, 2 UDP receive, 3 UDP send, 4 TCP client
    QLabel* TitleLabel;
    QLabel* SummaryLabel;
    TMXPort* Port = nullptr;
    QLabel* Icon;
    TInterfaceSheet* Sheet;
    // The counters since connect, below the summary; hidden until the port is first connected.
    QLabel* HealthLabel;

protected:
    // Title and icon of the kind.
    void SetKind(int Kind, const QString& Title);
    // Refreshes the box twice a second while its port is connected, so a port that waits for
    // its device shows it.
    void FollowLink();
    // Shows Text as the summary, followed by "wartet auf Gerät" while the port waits; the
    // times of loss and return go to the tooltip.
    void ShowSummary(QString Text);
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

class TPBCom : public TPortBox {
    Q_OBJECT
public:
    explicit TPBCom(TInterfaceSheet* Sheet);
    void UpdateText() override;
};

class TPBUdpRecv : public TPortBox {
    Q_OBJECT
public:
    explicit TPBUdpRecv(TInterfaceSheet* Sheet);
    void UpdateText() override;
};

class TPBUdpSend : public TPortBox {
    Q_OBJECT
public:
    explicit TPBUdpSend(TInterfaceSheet* Sheet);
    void UpdateText() override;
};

// The 44 x 12 picture of a port kind (1 serial, 2 UDP receive, 3 UDP send).
QPixmap PortKindIcon(int Kind);

// Fills W's background with C.
void SetBackgroundColor(QWidget* W, const QColor& C);

class TInterfaceSheet : public QWidget {
    Q_OBJECT
public:
    explicit TInterfaceSheet(QWidget* Parent = nullptr);
    ~TInterfaceSheet() override;

    QScrollArea* Background;
    QFrame* PanelPB;
    QScrollArea* ScrollBoxPB;
    TMXShape* Frame;
    QStackedWidget* Notebook1;
    QWidget* PageComPort;
    QWidget* PageUDPRecv;
    QWidget* PageUDPSend;
    QLabel* Label6;
    QComboBox* ComboBoxPort;
    QComboBox* ComboBoxBaudrate;
    QComboBox* ComboBoxDatenbit;
    QComboBox* ComboBoxParity;
    QComboBox* ComboBoxStoppbit;
    QCheckBox* CheckBoxComReconnect;
    QLabel* Label7;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* ButtonRefresh;
    QLabel* Label13;
    QComboBox* ComboBoxUdpRecvIP;
    QLineEdit* EditUDPRecvPort;
    QCheckBox* CheckBoxUdpReconnect;
    // Beside the port edit: the port actually bound while a receive port on "0" is open.
    QLabel* LabelUDPRecvBound;
    QLabel* Label17;
    QComboBox* ComboBoxUdpSendIP;
    QLineEdit* EditUDPSendPort;
    TTcpClientPage* PageTCPClient; // uTCPPortPage

    // The area the port boxes live on.
    QWidget* BoxArea() const;

    void SelectBox(TPortBox* Box);
    void BackgroundClick();
    // Removes the selected port (and so its box); nothing without a selection.
    void DeleteMarked();
    void ArrangeBoxes();
    void UpdateAll();
    void UpdatePorts();
    // Fills the memo from a comma-separated list of port names.
    void ShowPresentPorts(const QString& Names);
    // Shows the present serial devices in the memo and offers them in "Port" (on Windows
    // after "COM1" to "COM20"); what is typed there stays.
    void ListDevices(const QStringList& Devices);
    // A double click on a line of the memo: that device becomes the port's "Port".
    void TakeDeviceLine(int Line);

    // The editing-done handlers: the port of SettingsBox takes all settings of the page.
    void ComboBoxEditingDone();
    void ParamsUDPRecvEditingDone();
    void ParamsUdpSendEditingDone();
    void ButtonRefreshClick() { UpdatePorts(); }

    // Builds the box of a port that has none (its kind decides the box).
    TPortBox* AddBoxFor(TMXPort* Port);

    static constexpr int MaxPortLines = 100;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class TPortBox;
    void BuildPageComPort();
    void BuildPageUDP(QWidget* Page, QLabel*& Heading, const QString& Title, QComboBox*& IP,
                      QLineEdit*& Port);
    void PlaceBox(TPortBox* Box, const TPortBox* Previous);
    void BoxGone(TPortBox* Box);
    void LayoutControls();
    void ShowBoundPort();
    // The port field shows the start of a long name (/dev/serial/by-id/…), not its end.
    void ShowPortNameStart();
    bool Closing = false;
};

// Page state: every box in creation order (the order of PortList), the box the user selected,
// and the box whose port the settings pages edit.
extern std::vector<TPortBox*> BoxList;
extern QPointer<TPortBox> MarkedBox;
extern QPointer<TPortBox> SettingsBox;

extern TInterfaceSheet* InterfaceSheet;
