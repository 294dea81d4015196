#pragma once
// The about window: title, a memo with version, date and notes, and a close button.

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFormAbout : public QWidget {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* Parent = nullptr);

    QLabel* Label1;
    QPlainTextEdit* Memo1;
    QPushButton* Button1;

    void Button1Click();

protected:
    void resizeEvent(QResizeEvent* e) override;
};

extern TFormAbout* FormAbout;

// The build's version (the project version of the build files) and its date as "dd.mm.yyyy".
QString BuildVersion();
QString BuildDate();
