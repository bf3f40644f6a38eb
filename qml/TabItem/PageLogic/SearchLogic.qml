// The base of the search-result page logics: the result tree beside the
// page, kept showing the page kind's results with its hidden hits
// unchecked, and the call of a page function that hides or shows result
// entries by their numbers.
import QtQuick 2.15
import Tarnolix 1.0

PageLogic {
    id: logic

    // Made hidden by each logic; the catalogue panel shows it.
    property Item searchResultsTree: null

    // `funcName` called with the ids (hit numbers, glossary keys) as a JSON
    // array of strings; "" for no ids.
    function getSHScript(funcName, docNumbers) {
        if (!docNumbers || docNumbers.length === 0)
            return ""
        var ids = []
        for (var i = 0; i < docNumbers.length; ++i)
            ids.push(String(docNumbers[i]))
        return funcName + "(" + JSON.stringify(ids) + ");\n"
    }

    // The word-by-word and glossary pages: the tree hides and shows entries
    // of a page served whole, then the page script tidies what holds them.
    // Run nothing for no ids.
    function callProcessedSHFunction(funcName, docNumbers, processFunction) {
        var script = getSHScript(funcName, docNumbers)
        if (script === "")
            return
        runScript(script + processFunction + "();")
    }

    // The tree follows the page kind's results when they changed.
    function initIsNeed() {
        if (!searchResultsTree || !status)
            return
        if (searchResultsTree.treeModel.getSearchResultsId() !== status.getSearchId())
            initModel()
    }

    // The check marks restored from the hidden hits make check signals of
    // their own, which must not hide or show anything.
    function initModel() {
        searchResultsTree.treeModel.setSearchResults(status)
        searchResultsTree.ignoreChecked = true
        try {
            searchResultsTree.restoreCheckState(status)
        } finally {
            searchResultsTree.ignoreChecked = false
        }
    }
}
