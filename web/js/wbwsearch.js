// The word-by-word results page. Each hit is a span of a translation's body
// whose text ends with the separator unless it is the body's last; after
// hits were hidden or shown by id, the separator goes from the last visible
// hit and comes back to the others, and bodies and result blocks with
// nothing visible are hidden.

var WBW_SEPARATOR = ",&nbsp;";

function wbwEndsWithSeparator(element) {
    var html = element.innerHTML;
    return html.length >= WBW_SEPARATOR.length
        && html.substring(html.length - WBW_SEPARATOR.length) === WBW_SEPARATOR;
}

function wbwProcessBody(body) {
    var children = body.children;
    var lastVisible = null;
    for (var i = 0; i < children.length; ++i) {
        var child = children[i];
        if (child.classList.contains("hide"))
            continue;
        lastVisible = child;
        if (i !== children.length - 1 && !wbwEndsWithSeparator(child))
            child.insertAdjacentHTML("beforeend", WBW_SEPARATOR);
    }
    if (lastVisible && wbwEndsWithSeparator(lastVisible)) {
        // The separator is the span's last text: cut it off that text node.
        var node = lastVisible.lastChild;
        if (node && node.nodeType === Node.TEXT_NODE) {
            var text = node.nodeValue;
            // ",&nbsp;" reads as a comma and a no-break space.
            if (text.length >= 2 && text.substring(text.length - 2) === ",\u00a0")
                node.nodeValue = text.substring(0, text.length - 2);
        }
    }
    body.classList.toggle("hide", lastVisible === null);
    return lastVisible !== null;
}

function wbwSearchProcessHiddenElements() {
    var content = getContentElement();
    if (!content)
        return;
    var blocks = content.children;
    for (var i = 0; i < blocks.length; ++i) {
        var bodies = blocks[i].getElementsByClassName("wbw-search-item-body");
        var anyVisible = false;
        for (var j = 0; j < bodies.length; ++j) {
            if (wbwProcessBody(bodies[j]))
                anyVisible = true;
        }
        blocks[i].classList.toggle("hide", !anyVisible);
    }
}
