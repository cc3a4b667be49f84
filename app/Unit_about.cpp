/*
 * Builds a borderless, fixed-size dialog holding a raised coloured panel with three labels, and
 * closes it with accept() on any mouse press or when its single-shot timer fires. The dialog
 * filters events for the panel and for each label, so a press anywhere is routed to Panel1Click.
 * The constructor creates the timer but never starts it.
 */
#include "app/Unit_about.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include "records/qt/UiFonts.h"

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("关于"));
    setFixedSize(343, 223);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(121, 208, 251));
    setPalette(pal);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 343, 223);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setAutoFillBackground(true);
    QPalette pp = Panel1->palette();
    pp.setColor(QPalette::Window, QColor(72, 208, 171));
    Panel1->setPalette(pp);
    Panel1->setFont(UiFont(UiFontFamily::SongTi, 17));

    // Each label is sized to its text only after its font is set, and the dialog filters its
    // events so that a press on the label also closes the box.
    auto makeLabel = [this](const QString& text, int x, int y, const QFont& font) {
        auto* l = new QLabel(text, Panel1);
        l->setFont(font);
        l->move(x, y);
        l->adjustSize();
        l->installEventFilter(this);
        return l;
    };
    QFont title = UiFont(UiFontFamily::TimesNewRoman, 24);
    title.setBold(true);
    Label1 = makeLabel(tr("TS Link"), 41, 56, title);
    Label2 = makeLabel(tr("Total Station Data Transfer"), 41, 96, title);
    Version = makeLabel(tr("Version 2.3"), 44, 150, UiFont(UiFontFamily::Arial, 19));
    QPalette lp = Version->palette();
    lp.setColor(QPalette::WindowText, Qt::black);
    Version->setPalette(lp);
    // With this filter, a press on the panel is taken by the dialog before the panel handles it.
    Panel1->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1500);
    // Once started, the timer closes the dialog exactly once, 1500 ms later.
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TAboutBox::Timer1Timer);
}

void TAboutBox::Timer1Timer() { accept(); }

void TAboutBox::Panel1Click() { accept(); }

void TAboutBox::mousePressEvent(QMouseEvent* event) {
    Panel1Click();
    event->accept();
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        Panel1Click();
        // Returning true consumes the press so the watched label or panel never sees it; every
        // other event goes on to the base filter.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
