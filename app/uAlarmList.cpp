/*
 * Shows the alarms of the TAlarmCenter singleton in a four-column table that is rebuilt completely
 * on every ListChanged signal. Each cell carries its alarm's Serial, so acknowledging works by
 * serial rather than by row position. When Raised arrives, Sound is called if "Ton" is checked.
 * AttachAlarmButton creates one dialog per button, parented to the button's window, and keeps the
 * button's caption in step with the number of unacknowledged alarms.
 */
#include "app/uAlarmList.h"

#include "core/uConvert.h"
#include "instruments/model/uLimitWatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace {

QString Number(double V) {
    QString t = QString::fromStdString(RealToText(V));
    return t;
}

} // namespace

TAlarmList::TAlarmList(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("alarmList"));
    setWindowTitle(QStringLiteral("Alarme"));
    resize(520, 300);
    Table = new QTableWidget(0, 4, this);
    Table->setHorizontalHeaderLabels({QStringLiteral("Zeit"), QStringLiteral("Instrument"),
                                      QStringLiteral("Wert"), QStringLiteral("Grenze")});
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->verticalHeader()->hide();
    ButtonAck = new QPushButton(QStringLiteral("Quittieren"), this);
    ButtonAckAll = new QPushButton(QStringLiteral("Alle quittieren"), this);
    CheckSound = new QCheckBox(QStringLiteral("Ton"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonAck);
    buttons->addWidget(ButtonAckAll);
    buttons->addStretch(1);
    buttons->addWidget(CheckSound);
    auto* l = new QVBoxLayout(this);
    l->addWidget(Table);
    l->addLayout(buttons);

    // The default sound is the application beep; Sound can be replaced by another callable.
    Sound = [] { QApplication::beep(); };
    TAlarmCenter& c = TAlarmCenter::Instance();
    connect(ButtonAck, &QPushButton::clicked, this, &TAlarmList::AcknowledgeMarked);
    connect(ButtonAckAll, &QPushButton::clicked, this,
            [] { TAlarmCenter::Instance().AcknowledgeAll(); });
    connect(&c, &TAlarmCenter::ListChanged, this, &TAlarmList::Fill);
    connect(&c, &TAlarmCenter::Raised, this, &TAlarmList::Raised);
    // The first fill shows alarms that already exist before any ListChanged signal arrives.
    Fill();
}

// Zero or a negative count gives the plain caption without a number.
QString TAlarmList::ButtonText(int Unacknowledged) {
    return Unacknowledged > 0 ? QStringLiteral("Alarme (%1)").arg(Unacknowledged)
                              : QStringLiteral("Alarme");
}

QStringList TAlarmList::RowTexts(const TAlarm& A) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(A.TimeMs);
    // The separator before the milliseconds comes from SystemDecimalSeparator rather than a fixed
    // character; "zzz" always gives three digits.
    const QString time = t.toString(QStringLiteral("HH:mm:ss")) +
                         QChar::fromLatin1(SystemDecimalSeparator()) +
                         t.toString(QStringLiteral("zzz"));
    return {time, A.Instrument, Number(A.Value),
            (A.High ? QStringLiteral("Obergrenze ") : QStringLiteral("Untergrenze ")) +
                Number(A.Limit)};
}

void TAlarmList::Fill() {
    const auto& list = TAlarmCenter::Instance().Alarms();
    // setRowCount drops or adds rows to match the list, and every item is then replaced, so a
    // changed Acknowledged flag recolours its row on the next fill.
    Table->setRowCount(int(list.size()));
    for (int r = 0; r < int(list.size()); ++r) {
        const TAlarm& a = list[std::size_t(r)];
        const QStringList cells = RowTexts(a);
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Every cell of a row carries the serial, so a selection of any cell identifies the
            // alarm.
            item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(a.Serial));
            // Waiting ones in red, acknowledged ones grey.
            item->setForeground(a.Acknowledged ? QColor(128, 128, 128) : QColor(200, 0, 0));
            Table->setItem(r, c, item);
        }
    }
    // Scrolls to the last row, where the newest alarm is.
    if (!list.empty()) Table->scrollToBottom();
}

void TAlarmList::AcknowledgeMarked() {
    // A set is used because a selected row yields four items with the same serial; each alarm is
    // then acknowledged only once.
    std::set<qulonglong> marked;
    for (const QTableWidgetItem* i : Table->selectedItems())
        marked.insert(i->data(Qt::UserRole).toULongLong());
    for (qulonglong s : marked)
        TAlarmCenter::Instance().Acknowledge(s);
}

void TAlarmList::Raised() {
    // Sound is checked as well, since it may have been set to an empty function.
    if (CheckSound->isChecked() && Sound) Sound();
}

void AttachAlarmButton(QPushButton* Button) {
    // Each call creates a new dialog owned by the button's window, so attaching two buttons gives
    // two windows.
    auto* list = new TAlarmList(Button->window());
    auto caption = [Button] {
        Button->setText(TAlarmList::ButtonText(TAlarmCenter::Instance().Unacknowledged()));
    };
    // The button is the connection's context, so the caption lambda stops being called once the
    // button is destroyed.
    QObject::connect(&TAlarmCenter::Instance(), &TAlarmCenter::ListChanged, Button, caption);
    QObject::connect(Button, &QPushButton::clicked, list, [list] {
        list->show();
        list->raise();
    });
    // Sets the caption at once, not only on the next list change.
    caption();
}
