// The full-text results page: an author's block shows three of its books
// until expanded, and a verse found under several languages switches between
// them (toggleBookRows comes with the script injected into every page).

function authorMatchToggleBooks(id, expand) {
    var block = document.getElementById(id);
    if (!block) {
        console.error("Error 0x85796512");
        return;
    }
    toggleBookRows(block, "author-book-item", block.getElementsByTagName("button"), expand);
}

function authorMatchExpandBooks(id) {
    authorMatchToggleBooks(id, true);
}

function authorMatchCollapseBooks(id) {
    authorMatchToggleBooks(id, false);
}

// variants: one {text, language} per language variant; an entry's text is the
// label of the button while that entry's language is shown.
function shortNameMatchAnyLangClicked(variants, button, id) {
    if (!variants || variants.length === 0)
        return;
    var next = parseInt(button.getAttribute("data-current-index"), 10) + 1;
    if (!(next >= 0 && next < variants.length))
        next = 0;
    var variant = variants[next];
    button.setAttribute("data-current-index", String(next));
    // A label is text, whoever wrote the variants.
    button.textContent = variant.text;
    var block = document.getElementById(id);
    if (!block) {
        console.error("Error 0x85794112");
        return;
    }
    var contents = block.getElementsByClassName("short-name-match-content-inner");
    if (contents.length === 0) {
        console.error("Error 0x85794111");
        return;
    }
    for (var i = 0; i < contents.length; ++i)
        contents[i].classList.toggle("hide", contents[i].getAttribute("data-language") !== variant.language);
}

registerPageActions({
    "expand-books": function (button) { authorMatchExpandBooks(button.getAttribute("data-block")); },
    "collapse-books": function (button) { authorMatchCollapseBooks(button.getAttribute("data-block")); },
    "switch-language": function (button) {
        var variants;
        try {
            variants = JSON.parse(button.getAttribute("data-variants"));
        } catch (error) {
            console.error("switch-language: " + error);
            return;
        }
        shortNameMatchAnyLangClicked(variants, button, button.getAttribute("data-block"));
    }
});
