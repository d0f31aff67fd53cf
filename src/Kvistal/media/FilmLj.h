#pragma once
// The player of an anniversary's films and sound files: a modal window that plays one file
// and closes by itself at its end. Films get a window sized to the film, shrunk to fit the
// screen; sounds a small panel where the list was.
//
// The picture is drawn from Qt Multimedia's video sink rather than by QVideoWidget: with
// Qt 6.4 QVideoWidget's GL path stalls GStreamer's preroll wherever no usable GL context
// exists (Xvfb, remote desktops, some virtual machines), and the film never starts. Painting
// the sink's frames works everywhere.

#include <QDialog>
#include <QImage>
#include <QList>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QAudioOutput;
class QLabel;
class QSlider;
class QVideoSink;
class QVideoFrame;

// What to play, and where.
struct PlayRequest {
    QString file;         // full path of the file
    QString caption;      // the window's caption: the file's caption in its list
    QPoint start;         // where a sound's panel opens (global coordinates)
    bool isVideo = false; // a film gets a window sized to it; a sound a small panel
    QRect area;           // the main window's client rectangle
};

// Plays the request's file in a new player window and returns when the window has closed.
void PlayMedia(const PlayRequest &request);

// The picture of a film: the latest frame of the sink, scaled into the widget.
class TVideoView : public QWidget
{
    Q_OBJECT
public:
    explicit TVideoView(QWidget *parent = nullptr);
    QVideoSink *videoSink() const { return m_sink; }
    // Frames shown so far; a playing film's picture changes.
    int framesShown() const { return m_frames; }
    QImage currentImage() const { return m_image; }

Q_SIGNALS:
    // The first frame, and every later one of another size.
    void pictureSizeChanged(QSize size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void frameArrived(const QVideoFrame &frame);
    QVideoSink *m_sink;
    QImage m_image;
    int m_frames = 0;
};

class TFJForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFJForm(const PlayRequest &request, QWidget *parent = nullptr);
    ~TFJForm() override;

    // Renders and plays the request's file; a file that cannot be played is reported and the window
    // closes. Runs once, when the window is first shown.
    void Starta();
    void PPknappClick();
    void LjudnivoChange(int position);
    // Sizes the window to a film of w × h (scaled to fit) or lays out a sound's panel.
    void Fixastorlek(int w, int h);

    bool isVideo() const { return m_isVideo; }
    QMediaPlayer *CaptureGraph = nullptr;
    QAudioOutput *AudioOut = nullptr;
    TVideoView *VideoWindow = nullptr;
    QSlider *Tracken = nullptr;
    QSlider *Ljudnivo = nullptr;
    QLabel *Ljud = nullptr;
    QLabel *PPknapp = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    // However the window closes (its close box, the end, a failure): the graph is cleared.
    void done(int result) override;

private:
    void statusChanged(QMediaPlayer::MediaStatus status);
    void renderFailed();
    void layoutSound();
    bool eventFilter(QObject *watched, QEvent *event) override;

    PlayRequest m_request;
    bool m_isVideo;
    QRect m_area;
    int m_workWidth = 0;
    int m_areaHeight = 0;
    int m_workHeight = 0;

public:
    // Room kept for the window manager's title bar above the window.
    static constexpr int TitleBarAllowance = 40;

private:
    bool m_started = false;
    bool m_failed = false;
    bool m_sized = false;
    bool m_ended = false;
};

// The film and sound types of the lists' file filters that this computer can play now, as
// Qt Multimedia's decoders report them. Each entry is the type's extension (mpg stands for
// mpg, mpe and mpeg).
struct PlayableTypes {
    QStringList films;
    QStringList sounds;
    QStringList missingFilms;
    QStringList missingSounds;
};
PlayableTypes PlayableMediaTypes(const QList<QMediaFormat::FileFormat> &fileFormats,
                                 const QList<QMediaFormat::VideoCodec> &videoCodecs,
                                 const QList<QMediaFormat::AudioCodec> &audioCodecs);
PlayableTypes PlayableMediaTypes(); // asks Qt Multimedia, and counts what played here
// `types` with each type of `played` (extensions) that it lists as unconfirmed moved to the
// playable ones: a type that played here plays, whatever the decoders' list says.
PlayableTypes WithTypesPlayed(PlayableTypes types, const QStringList &played);
// The player notes the type of each file that played in this run (mpe and mpeg count as mpg).
void NotePlayedType(const QString &file);
QStringList PlayedTypes();

// The menu item that installs the decoders: the Windows one runs LAV Filters, here the
// system's own decoders are installed.
#ifdef Q_OS_WIN
inline const QString DecoderInstallItem = QStringLiteral("Installera Lav-filter");
#else
inline const QString DecoderInstallItem = QStringLiteral("Installera avkodare");
#endif

// The advice of "Allmänt" on this computer: what plays now, and that "Installera
// Lav-filter" adds the missing types.
QString MediaFormatAdvice(const PlayableTypes &types);
// The advice on Windows, by the Windows version.
QString WindowsMediaAdvice(int majorVersion, int minorVersion);

// "Allmänt" under "Ljud och video": shows the advice as a help note at (x, y).
void Allmnt1Click(int x, int y);
