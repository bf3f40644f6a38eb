#pragma once
// The application object's side of UpdateServices: the library and program
// updates reach the account, the indexes, the API client and the second
// thread through it. The application object installs one for its whole
// life; the update driver installs one without an application, which then
// answers only what a library update run needs.

#include "updates/UpdateServices.h"

class Tarnolix;

class AppUpdateServices final : public UpdateServices
{
public:
    explicit AppUpdateServices(Tarnolix* app);

    QString accountToken() override;
    QString subscriptionLevel() override;
    tarnolix::WordByWordIndex* wordByWordIndex() override;
    tarnolix::GlossaryIndex* glossaryIndex() override;
    std::shared_ptr<TarnolixDB> guiDatabase() override;
    QThread* secondThread() override;
    QNetworkAccessManager* networkManager() override;
    QString programVersion() override;
    TarnolixConstants::Language interfaceLanguage() override;
    QString dataLocation() override;
    AutoUpdater* autoUpdater() override;
    void showError(const QString& message) override;
    LibraryUpdateClient* createLibraryUpdateClient(QObject* parent) override;
    SectionsCatalogPositions catalogSectionPositions(const std::shared_ptr<TarnolixDB>& database,
                                                     TarnolixConstants::Language language) override;

private:
    Tarnolix* m_app;
};
