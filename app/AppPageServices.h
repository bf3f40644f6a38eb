#pragma once
// The application object's side of PageServices and of the search engine's
// SearchServices: the page code reaches the GUI thread's connection and the
// reader's error notice through it, the engine the notices. The application
// object installs one as both for its whole life.

#include "pages/PageServices.h"
#include "search/searchers/SearchServices.h"

class Tarnolix;

class AppPageServices final : public PageServices, public tarnolix::SearchServices
{
public:
    explicit AppPageServices(Tarnolix& app);

    TarnolixDB& guiDatabase() override;
    void showError(const QString& message) override;
    void postShowError(const QString& message) override;
    void showMessage(const QString& message) override;
    // The glossary tree manager's, read on first use; null when the library
    // has no readable glossary tree.
    std::shared_ptr<const GlossaryContainer> glossaryContainer() override;
    std::shared_ptr<const HTMLCreator> htmlCreator() override;

private:
    Tarnolix& m_app;
};
