// A glossary's page: the page kind gives the tab the glossary's name; the
// page is shown once it has loaded.
import QtQuick 2.15
import Tarnolix 1.0

PageLogic {
    status: GlossaryPageStatus {}

    onPageLoaded: runScript("showPageDelay(100)")
}
