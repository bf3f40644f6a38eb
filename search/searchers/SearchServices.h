#pragma once
// What the search engine needs of the program above it, which it may not
// reach directly: the reader's error and other notices. The application
// object installs its implementation for its whole life; tests install
// their own.

#include <QString>

namespace tarnolix {

class SearchServices
{
public:
    virtual ~SearchServices();

    // GUI thread only: tells the reader about an error.
    virtual void showError(const QString& message) = 0;
    // Any thread: showError later, on the GUI thread.
    virtual void postShowError(const QString& message) = 0;
    // GUI thread only: a notice that is no error.
    virtual void showMessage(const QString& message) = 0;

    // Null when none is installed.
    static SearchServices* current();
    static void setCurrent(SearchServices* services);
};

} // namespace tarnolix
