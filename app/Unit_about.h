// The About box: a borderless panel with the product title and version,
// shown as a splash at start (closed by its 1500 ms timer) and from Help.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QTimer;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Version = nullptr;
    QTimer* Timer1 = nullptr;  // 1500 ms, started only for the splash

    void Timer1Timer();
    void Panel1Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
