#pragma once
// Brings a favorites exchange file into the reader's library below a chosen
// folder, all or nothing: every folder and favorite is a new copy (new
// UUIDs, the import's time of change), queued for synchronisation as added
// and announced through the favorites service. Nothing is written unless
// every favorite still matches the local text of its book and the file's
// folders form a tree no deeper than the reader's folders may be. A folder
// or favorite whose texts are longer than any a reader writes is left out
// with its contents (logged, and the reader told how many).
//
// Reading the file and the import itself run on a worker thread of the
// global pool with that thread's own connection, so that the window answers
// throughout; the importer lives on the GUI thread, which hears how each
// ended (loaded, imported) and announces the new records there.

#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class FavoritesImportData;
class QTimer;

class FavoritesImporter : public QObject
{
    Q_OBJECT
    // A file is being read or imported; a new one cannot start meanwhile.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // How far the import has come: steps done of progressTotal.
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY progressChanged)

public:
    explicit FavoritesImporter(QObject* parent = nullptr);
    ~FavoritesImporter() override;

    // Starts reading the URL's local file; loaded() tells how it ended (a
    // failure, told to the reader, keeps the file loaded before). False,
    // with nothing started, while busy.
    Q_INVOKABLE bool loadFavorites(const QUrl& file);
    // Starts importing the loaded file into the folder, or at the top level
    // for the empty text; imported() tells how it ended. False when nothing
    // was started: while busy, or at once refused (nothing loaded, a target
    // that is not a UUID) after the reader was told why. The loaded file
    // stays as it was read, so the same file can be imported again.
    Q_INVOKABLE bool import(const QString& favoriteFolderUuid);

    bool busy() const { return m_busy; }
    int progress() const { return m_progress; }
    int progressTotal() const { return m_progressTotal; }

signals:
    void loaded(bool ok);
    void imported(bool ok);
    void busyChanged();
    void progressChanged();

private:
    struct Progress
    {
        std::atomic<int> done{0};
        std::atomic<int> total{0};
    };

    void setBusy(bool busy);
    void pollProgress();

    std::shared_ptr<const FavoritesImportData> m_data;
    bool m_busy = false;
    int m_progress = 0;
    int m_progressTotal = 0;
    std::shared_ptr<Progress> m_running;
    QTimer* m_progressTimer = nullptr;
};
