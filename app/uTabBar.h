#pragma once
// The row of page tabs at the top of the main window. Every tab paints one of two pictures
// drawn ahead of time; the selected tab is 4 pixels larger and opens into the page below.

#include <QImage>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

class TTabBar;

class TTabElement : public QWidget {
    Q_OBJECT
public:
    explicit TTabElement(QWidget* Owner);

    int Index = 0;
    bool Selected = false;
    QString Caption;
    QImage NormalPicture;
    QImage SelectedPicture;

    // Draws both pictures from the tab's current size and Caption.
    void Render();

    // Called on a mouse press on the tab (the bar installs its handler here).
    std::function<void(TTabElement*)> OnMouseDown;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
};

class TTabBar : public QWidget {
    Q_OBJECT
public:
    TTabBar(QWidget* Owner, int Count);

    QVector<TTabElement*> Tabs;
    QVector<int> Widths;       // filled by the owner before Arrange
    QVector<QString> Captions; // filled by the owner before Arrange
    // Fired after the selected tab changed (Select always fires); Sender is the bar.
    std::function<void(QObject* Sender)> OnChange;
    int ActiveIndex = 0;
    const int TabCount;
    QVector<int> Lefts;
    QImage Background;

    // Places the tabs from Widths and Captions and redraws every picture.
    void Arrange();
    // Selects tab N and fires OnChange, also for the selected tab; N out of range does nothing.
    void Select(int N);

    // Where the tabs end, in the bar's coordinates (the selected tab's extra pixels included):
    // the bar is never narrower.
    int TabsRight() const;

    // The bar's fill colour (also the colour of the gaps between tabs).
    QColor Color() const;
    void SetColor(const QColor& C);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void RedrawBackground();
    void TabMouseDown(TTabElement* Tab);
    void DeselectTab(int I);
    void SelectTab(int I);
};
