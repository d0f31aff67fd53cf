#include "Uppd.h"

#include "Hrut.h"

#include "Teardown.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace
{
const QColor MoneyGreen(192, 220, 192);
}

TForm1::~TForm1()
{
    DisconnectChildren(this);
}

TForm1::TForm1(const QStringList &arguments, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Uppdatering"));
    setFixedSize(519, 264);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, MoneyGreen);
    setPalette(pal);
    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setPixelSize(14);
    setFont(formFont);

    Stext = new QLabel(this);
    Stext->setObjectName(QStringLiteral("Stext"));
    QFont labelFont(QStringLiteral("Tahoma"));
    labelFont.setPixelSize(17);
    labelFont.setBold(true);
    Stext->setFont(labelFont);
    Stext->setTextFormat(Qt::PlainText);
    Stext->move(188, 42);
    Stext->installEventFilter(this);

    Button1 = new QPushButton(QStringLiteral("Nu är jag uppkopplad"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(178, 126, 179, 32);
    Button1->hide();
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    Avbryt = new QPushButton(QStringLiteral("Avbryt"), this);
    Avbryt->setObjectName(QStringLiteral("Avbryt"));
    Avbryt->setGeometry(178, 200, 179, 32);
    Avbryt->hide();
    connect(Avbryt, &QPushButton::clicked, this, &TForm1::AvbrytClick);

    Run.View = this;
    FormCreate(arguments);
}

void TForm1::FormCreate(const QStringList &arguments)
{
    Run.Start(arguments, QDir::currentPath());
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        move(desk.left() + (desk.width() - width()) / 2,
             desk.top() + (desk.height() - height()) / 8);
    }
    Activated = false;
    Stext->hide();
}

void TForm1::FormShow()
{
    Run.ShowStatus(false, QStringLiteral("Vänta !"), 1);
}

void TForm1::FormActivate()
{
    if (Activated)
        return;
    Activated = true;
    repaint();
    Run.ShowStatus(false,
                   QStringLiteral("Vänta !\n\rOm programmet ska uppdateras\n\rså stängs det en "
                                  "stund !"),
                   1);
    Stext->show();
    if (OnlineTest()) {
        repaint();
        runUpdate();
        return;
    }
    Button1->show();
    Run.ShowStatus(false,
                   QStringLiteral(" Du är nog inte uppkopplad på nätet ! \n\r Koppla upp dig och "
                                  "klicka på\r\n\"Nu är jag uppkopplad\" "),
                   1);
}

void TForm1::Button1Click()
{
    Stext->clear();
    repaint();
    if (OnlineTest())
        runUpdate();
    else
        Run.ShowStatus(false, QStringLiteral(" Fortfarande inte uppkopplad ! Stäng "), 1);
    // A further attempt needs a new start.
    Button1->hide();
}

void PrepareUpdaterPrompts()
{
    SetListSingleTick(true);
    // The list's second is never shorter than a millisecond.
    SetPromptSecondLength(qMax(1, NyversTiming.SecondMs));
}

void TForm1::ShowTimedList(const QStringList &lines, int seconds)
{
    ShowList(lines, seconds);
}

void TForm1::ShowMessageBox(const QString &text)
{
    ShowMessage(text);
}

void TForm1::StextClick()
{
    const QString &text = Run.StatusText;
    Stext->clear();
    QString measured = text;
    const int lf = text.indexOf(QLatin1Char('\n'));
    if (lf >= 0) {
        const QString before = text.left(lf);
        const QString after = text.mid(lf + 1);
        measured = before.size() > after.size() ? before : after;
    }
    const int width = QFontMetrics(Stext->font()).horizontalAdvance(measured);
    // The label draws line feeds as line breaks; the carriage returns carry no glyph.
    QString shown = text;
    shown.remove(QLatin1Char('\r'));
    Stext->setText(shown);
    Stext->adjustSize();
    // Measured as one line the text can be wider than the form (a wider font than the
    // form asks for); the label then starts at the left edge instead of outside it.
    Stext->move(qMax(0, (this->width() - width) / 2), Stext->y());
    Stext->repaint();
    Stext->raise();
}

void TForm1::EndProgram()
{
    QCoreApplication::quit();
}

void TForm1::runUpdate()
{
    Avbryt->show();
    Run.RunUpdate();
    Avbryt->hide();
}

void TForm1::AvbrytClick()
{
    Avbryt->setEnabled(false);
    Run.Cancel(true);
}

void TForm1::TerminationRequested()
{
    if (Run.Running) {
        // A timed notice on screen would hold the run for its seconds.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        }
        // Whatever ends the run, the program that ran before it runs after it.
        Run.Cancel(true);
        return;
    }
    EndProgram();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Closed while the run goes on: like "Avbryt"; the run ends the program when its files
    // are back.
    if (Run.Running) {
        event->ignore();
        AvbrytClick();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
    m_showDone = true;
    // Without a window manager the window may never be told it is active.
    queueActivate();
}

void TForm1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_showDone)
        queueActivate();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Stext && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        StextClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::queueActivate()
{
    QTimer::singleShot(0, this, &TForm1::FormActivate);
}
