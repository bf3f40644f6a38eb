// The glossary results page: after glossaries were hidden or shown by id, a
// category none of whose glossaries is visible is hidden, the others shown.

function glossarySearchProcessHiddenElements() {
    var categories = document.getElementsByClassName("glossary-category");
    for (var i = 0; i < categories.length; ++i) {
        var glossaries = categories[i].getElementsByClassName("glossary-glossary");
        var anyVisible = false;
        for (var j = 0; j < glossaries.length; ++j) {
            if (!glossaries[j].classList.contains("hide")) {
                anyVisible = true;
                break;
            }
        }
        categories[i].classList.toggle("hide", !anyVisible);
    }
}
