#pragma once
// The settings a sign-in with "remember me" leaves, written for a program
// started as a process of its own: the account signs in at the stand-in
// server at `origin`, and its token is enciphered for the data folder, so
// the program starts straight into the main window. Links tarnolix_app.

#include <QString>

namespace tarnolix::test {

// Writes "Language" (ru), "Locations/Data" = `dataDir`, the last e-mail, the
// user and the enciphered token into the INI file `configFile`; false (with
// a test failure) when the sign-in or the file fails.
bool rememberAccount(const QString& origin, const QString& email, const QString& password, const QString& configFile,
                     const QString& dataDir);

} // namespace tarnolix::test
