// The application object: prepares the process, loads the per-user state,
// creates the main frame with the lobby, and tears everything down again in
// a fixed order.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class CMainFrame;
class QSocketNotifier;

class CHalvoApp final : public QObject
{
    Q_OBJECT
public:
    CHalvoApp();
    ~CHalvoApp() override;
    Q_DISABLE_COPY_MOVE(CHalvoApp)

    // Must run before the QApplication exists: engine flags and attributes.
    static void PrepareProcess();
    // After the application object exists, before the first page: on a
    // software GL (no graphics chip, a remote desktop) the engine's own
    // software compositor draws pages faster than GL compositing does, while
    // WebGL still runs through GL.
    static void TuneEngineForGraphics();
    // Whether a GL renderer name is a software rasteriser.
    static bool IsSoftwareGl(const QByteArray &renderer);

    // True to run the event loop, false to end the process at once.
    bool InitInstance();
    // The ordered shut-down; returns the exit code to give back.
    int ExitInstance(int exitCode);

    CMainFrame *MainFrame() const { return m_mainFrame.get(); }
    static CHalvoApp *Instance() { return s_instance; }

    // Milliseconds since PrepareProcess ran at the top of main: start-up
    // figures for the loaded-file hook.
    static qint64 MsSinceStart();
    // Appends one line to the file KELMO_LOADED_FILE names, when set: the
    // hook scripts, end-to-end tests and benchmarks watch.
    static void ReportProgress(const QByteArray &line);

private:
    void InstallTerminationHandlers();
    void OnTerminationSignal();

    static CHalvoApp *s_instance;
    std::unique_ptr<CMainFrame> m_mainFrame;
    QSocketNotifier *m_signalNotifier = nullptr;
    bool m_exited = false;
};
