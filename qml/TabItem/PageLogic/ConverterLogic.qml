// The converter page: the page kind converts for the page's script and
// titles the tab; the page is shown once it has loaded.
import QtQuick 2.15
import Tarnolix 1.0

PageLogic {
    status: ConverterPageStatus {}

    onPageLoaded: runScript("showPageDelay(100)")
}
