// The chat page's desktop layout: a responsive style sheet for its
// "desktop-" classes, the reader's text scale, accessible names for titled
// buttons, and a collapsed history on a narrow window. Runs at once, when the
// content is loaded and on every resize; re-applies itself when the page
// replaces its document parts.
(function () {
    "use strict";
    if (window.__tarnolixDesktopAiResponsive)
        return;
    window.__tarnolixDesktopAiResponsive = true;

    var STYLE_ID = "tarnolix-desktop-ai-responsive-style";
    var CSS = [
        "html, body, #app { max-width: 100%; overflow-x: hidden; }",
        ".desktop-chat, .desktop-chat-main, .desktop-chat-toolbar, .desktop-model-selector,",
        ".desktop-conversation, .desktop-composer, .desktop-composer textarea { min-width: 0; }",
        ".desktop-model-selector { max-width: min(420px, calc(100vw - 180px)); }",
        "html.tarnolix-desktop-large-text .desktop-toolbar-title { font-size: 20px; }",
        "html.tarnolix-desktop-large-text .desktop-model-picker { font-size: 16px; }",
        "html.tarnolix-desktop-large-text .desktop-history-header { font-size: 17.6px; }",
        "html.tarnolix-desktop-large-text .desktop-history-search { font-size: 15.2px; }",
        "html.tarnolix-desktop-large-text .desktop-history-time { font-size: 13.44px; }",
        "html.tarnolix-desktop-large-text .desktop-model-selector option { font-size: 16px; }",
        "@media (max-width: 1050px) { .desktop-history-search { max-width: 160px; } }",
        "@media (max-width: 760px) {",
        "  .desktop-chat-toolbar { padding: 10px 12px; }",
        "  .desktop-conversation { padding: 12px 14px; }",
        "  .desktop-message-user { max-width: 92%; }",
        "  .desktop-send-button, .desktop-stop-button { width: 48px; min-height: 48px; }",
        "  .desktop-chat-history { max-width: 84vw; }",
        "}",
        "@media (max-width: 420px) { .desktop-chat-toolbar { min-height: 62px; } }"
    ].join("\n");

    var root = function () { return document.documentElement; };

    function installStyle() {
        var style = document.getElementById(STYLE_ID);
        if (style && style.textContent === CSS)
            return;
        if (!style) {
            style = document.createElement("style");
            style.id = STYLE_ID;
            (document.head || root()).appendChild(style);
        }
        style.textContent = CSS;
    }

    function applyTextScale() {
        var scale = Number(window.__TARNOLIX_DESKTOP_TEXT_SCALE__);
        if (typeof window.__TARNOLIX_DESKTOP_TEXT_SCALE__ !== "number" || !isFinite(scale))
            scale = 1;
        scale = Math.min(1.5, Math.max(1, scale));
        var html = root();
        var size = 16 * scale + "px";
        if (html.style.fontSize !== size)
            html.style.fontSize = size;
        var large = scale > 1.001;
        if (html.classList.contains("tarnolix-desktop-large-text") !== large)
            html.classList.toggle("tarnolix-desktop-large-text", large);
    }

    function labelButtons() {
        var buttons = document.querySelectorAll("button[title]:not([aria-label])");
        for (var i = 0; i < buttons.length; ++i) {
            var title = buttons[i].getAttribute("title");
            if (title)
                buttons[i].setAttribute("aria-label", title);
        }
    }

    var compactDone = false;
    function compactHistory() {
        if (!window.matchMedia("(max-width: 760px)").matches) {
            compactDone = false;
            return;
        }
        if (compactDone)
            return;
        var history = document.querySelector(".desktop-chat-history");
        var toggle = document.querySelector("[data-history-toggle]");
        if (!history || !toggle)
            return;
        compactDone = true;
        if (!history.classList.contains("is-collapsed"))
            toggle.click();
    }

    function run() {
        installStyle();
        applyTextScale();
        labelButtons();
        compactHistory();
    }

    setTimeout(run, 0);
    document.addEventListener("DOMContentLoaded", run);
    window.addEventListener("resize", run);
    var observer = new MutationObserver(function () {
        if (!document.getElementById(STYLE_ID))
            installStyle();
        labelButtons();
        compactHistory();
    });
    observer.observe(document, { childList: true, subtree: true });
})();
