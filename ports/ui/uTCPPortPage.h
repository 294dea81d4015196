#pragma once
// The TCP client's parts of the interface page: its port box in the list and its settings page
// in the page's notebook (page 4, after the serial and the two UDP pages).

#include "ports/ui/uInterfaceSheet.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TTCPClient;

class TPBTcpClient : public TPortBox {
    Q_OBJECT
public:
    static constexpr int Kind = 4;
    explicit TPBTcpClient(TInterfaceSheet* Sheet);
    void UpdateText() override;
};

// The 44 x 12 picture of the TCP client: a plug and a socket joined both ways.
QPixmap TcpClientIcon();

class TTcpClientPage : public QWidget {
    Q_OBJECT
public:
    explicit TTcpClientPage(TInterfaceSheet* Sheet);

    QLabel* Label19;
    QComboBox* ComboBoxTcpHost;
    QLineEdit* EditTcpPort;
    QCheckBox* CheckBoxReconnect;

    // Fills the page from the port (SelectBox).
    void ShowPort(const TTCPClient* Port);
    // The port of SettingsBox takes address, port and reconnect as the page shows them.
    void ParamsTcpEditingDone();

private:
    TInterfaceSheet* Sheet;
};
