// The word-by-word results page: served whole, so nothing is added later;
// the result tree hides and shows its hits, and the page script then fixes
// the separators and hides emptied groups.
import QtQuick 2.15
import Tarnolix 1.0
import "../SearchResultsTree"

SearchLogic {
    id: logic

    status: WBWSearchPageStatus { id: page }

    searchResultsTree: BooksSearchResultsTree {
        objectName: "searchResultsTree"
        visible: false
        tabStatus: logic.tabStatus
    }

    readonly property string processFunction: "wbwSearchProcessHiddenElements"

    Connections {
        target: page
        function onStatusChanged() {
            if (page.status === TarnolixConstants.SearchFinished)
                logic.initIsNeed()
        }
    }

    onPageLoaded: {
        if (page.resultsPageRestored) {
            runScript("showPage(); " + processFunction + "()")
            initIsNeed()
        } else {
            runScript("showPage()")
        }
    }

    Connections {
        target: logic.searchResultsTree
        function onItemChecked(index) {
            if (logic.searchResultsTree.ignoreChecked)
                return
            var docNumbers = logic.searchResultsTree.getBranchIds(index)
            page.setSearchResultsHidden(docNumbers, false)
            logic.callProcessedSHFunction("showElements", docNumbers, logic.processFunction)
        }
        function onItemUnchecked(index) {
            if (logic.searchResultsTree.ignoreChecked)
                return
            var docNumbers = logic.searchResultsTree.getBranchIds(index)
            logic.callProcessedSHFunction("hideElements", docNumbers, logic.processFunction)
            page.setSearchResultsHidden(docNumbers, true)
        }
        function onAllChecked() {
            if (logic.searchResultsTree.ignoreChecked)
                return
            logic.callProcessedSHFunction("showElements", page.setSearchResultsVisibleAll(), logic.processFunction)
        }
        function onAllUnchecked() {
            if (logic.searchResultsTree.ignoreChecked)
                return
            logic.callProcessedSHFunction("hideElements", page.setSearchResultsHiddenAll(), logic.processFunction)
        }
    }
}
