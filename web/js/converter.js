// The converter page: every change of the source text, of either scheme
// chooser and of the check box converts the text through the tab's
// web-channel object. The result is only ever the result box's value, so
// whatever it holds stays text.

function converterConvert() {
    if (!g_tabWebChannel)
        return;
    var source = document.getElementById("textSource");
    var result = document.getElementById("textResult");
    g_tabWebChannel.convertText(source.value, document.getElementById("comboBoxSource").value,
                                document.getElementById("comboBoxTarget").value,
                                document.getElementById("checkBoxUseM").checked === true, function (converted) {
        result.value = converted;
    });
}

// The intro link: the clipboard's text into the source box.
function converterInsertFromClipboard() {
    if (g_tabWebChannel) {
        document.getElementById("textSource").value = g_tabWebChannel.clipboardText;
        converterConvert();
    }
}

function converterCopyText() {
    if (g_tabWebChannel)
        g_tabWebChannel.clipboardText = document.getElementById("textResult").value;
}

registerPageActions({
    "paste-clipboard": function (link, event) {
        // The link itself goes nowhere.
        event.preventDefault();
        converterInsertFromClipboard();
    },
    "copy-result": converterCopyText
});

document.addEventListener("DOMContentLoaded", function () {
    document.getElementById("textSource").addEventListener("input", converterConvert);
    ["comboBoxSource", "comboBoxTarget", "checkBoxUseM"].forEach(function (id) {
        document.getElementById(id).addEventListener("change", converterConvert);
    });
});
