// The favorites pages: the page kind hands items one at a time, each put into
// the shorter of the two columns; items of favorites and folders that change
// are replaced or removed by their element ids. Items come as text (an
// escaped string literal or JSON), never as a template literal.

function appendFavorite(html) {
    var left = document.getElementById("favorite-column-1");
    var right = document.getElementById("favorite-column-2");
    var node = htmlToElement(html);
    if (!left || !right || !node)
        return;
    if (left.offsetHeight <= right.offsetHeight)
        left.appendChild(node);
    else
        right.appendChild(node);
}

// The content's height as the view's contentsSize gives it (CSS pixels: the
// engine's scale stays 1, Qt's high-DPI scaling being off), measured now;
// the view hears of it a frame or more later.
function favoritesContentHeight() {
    return document.documentElement.scrollHeight;
}

function replaceElement(id, html) {
    var element = document.getElementById(id);
    if (!element) {
        console.log("element(" + id + ") not found");
        return;
    }
    var node = htmlToElement(html);
    if (node)
        element.replaceWith(node);
}

function removeElement(id) {
    var element = document.getElementById(id);
    if (!element) {
        console.log("element(" + id + ") not found");
        return;
    }
    element.remove();
}

function removeElements(ids) {
    for (var i = 0; i < ids.length; ++i)
        removeElement(ids[i]);
}

// A search without a hit: the text in place of the two empty columns.
function showNothingFound(text) {
    var content = document.querySelector(".favorite-content");
    if (!content)
        return;
    var note = document.createElement("h2");
    note.className = "favorite-nothing-found";
    note.textContent = text;
    content.parentNode.insertBefore(note, content);
}

// The buttons of the page and of its items; the application shows the menus
// and dialogs.
registerPageActions({
    "favorite-export": function () {
        if (g_tabWebChannel)
            g_tabWebChannel.favoriteExportClicked();
    },
    "favorite-import": function () {
        if (g_tabWebChannel)
            g_tabWebChannel.favoriteImportClicked();
    },
    "favorite-item-menu": function (button) {
        if (g_tabWebChannel)
            g_tabWebChannel.favoriteItemMenuClicked(button.getAttribute("data-uuid"));
    },
    "favorite-folder-menu": function (button) {
        if (g_tabWebChannel)
            g_tabWebChannel.favoriteFolderMenuClicked(button.getAttribute("data-uuid"));
    },
    "favorite-book-menu": function (button) {
        if (g_tabWebChannel)
            g_tabWebChannel.favoriteBookMenuClicked(Number(button.getAttribute("data-book-id")));
    }
});
