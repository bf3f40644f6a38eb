// The desktop chat page: a small client of the AI chat site's "/api" that
// replaces whatever document the site answered with its own. It takes its
// parameters from what the program's bootstrap left in the page, and marks
// itself ready (data-tarnolix-ready, "tarnolix-ai-ready") once its chats,
// models, custom models and settings have loaded. Every text from the
// service is shown as text; links only with an http(s) address.
(function () {
    "use strict";
    var root = document.documentElement;
    // Only on a page the bootstrap marked (the chat origin), and only once.
    if (!root.classList.contains("tarnolix-desktop") || window.__tarnolixDesktopAiInjected)
        return;
    window.__tarnolixDesktopAiInjected = true;

    var TEXTS = {
        ru: {
            title: "AI-чат", history: "История", search: "Поиск по истории", noChats: "Пока нет бесед",
            newChat: "Новый чат", toggle: "Свернуть или развернуть историю", model: "Модель",
            placeholder: "Спросите о книгах библиотеки", send: "Отправить", stop: "Остановить",
            signIn: "Войдите в аккаунт с доступом к AI-чату.", failed: "Не удалось связаться с сервисом.",
            loading: "Загрузка…", sources: "Источники"
        },
        en: {
            title: "AI chat", history: "History", search: "Search the history", noChats: "No conversations yet",
            newChat: "New chat", toggle: "Collapse or expand the history", model: "Model",
            placeholder: "Ask about the library's books", send: "Send", stop: "Stop",
            signIn: "Sign in with an account that has AI chat access.", failed: "The service could not be reached.",
            loading: "Loading…", sources: "Sources"
        }
    };

    function stored(storage, key) {
        try {
            return window[storage].getItem(key);
        } catch (e) {
            return null;
        }
    }
    function cookie(name) {
        var parts = document.cookie ? document.cookie.split(";") : [];
        for (var i = 0; i < parts.length; ++i) {
            var pair = parts[i].replace(/^\s+/, "");
            if (pair.indexOf(name + "=") === 0) {
                try {
                    return decodeURIComponent(pair.substring(name.length + 1));
                } catch (e) {
                    return "";
                }
            }
        }
        return "";
    }

    var token = window.__TARNOLIX_DESKTOP_AUTH_TOKEN__ || stored("sessionStorage", "tarnolix-desktop-api-token") ||
        cookie("api_token") || "";
    var given = window.__TARNOLIX_DESKTOP_USER__;
    var user = given && typeof given === "object" && "id" in given && "email" in given && "subscribe_level" in given
        ? given : null;
    var language = stored("localStorage", "language") === "en" ? "en" : "ru";
    var t = TEXTS[language];
    function colorMode() {
        return root.classList.contains("tarnolix-desktop") ? "light"
            : (stored("localStorage", "tarnolix-color-mode") || "light");
    }

    // The document of our own.
    try {
        window.history.replaceState(null, "", "/");
    } catch (e) {
        // A document without history (never on the chat site) keeps its address.
    }
    while (root.firstChild)
        root.removeChild(root.firstChild);
    root.setAttribute("lang", language);
    root.classList.add("tarnolix-desktop");
    root.setAttribute("data-theme", colorMode());
    var head = document.createElement("head");
    var body = document.createElement("body");
    root.appendChild(head);
    root.appendChild(body);
    var meta = document.createElement("meta");
    meta.setAttribute("charset", "utf-8");
    head.appendChild(meta);
    var title = document.createElement("title");
    title.textContent = t.title;
    head.appendChild(title);
    var style = document.createElement("style");
    style.id = "tarnolix-desktop-chat-style";
    style.textContent = [
        "html, body { margin: 0; height: 100%; background: #ededee; color: #2b2b2b;",
        "  font-family: 'PT Sans', 'Noto Sans', 'DejaVu Sans', sans-serif; font-size: 1rem; }",
        "#app { height: 100%; }",
        ".desktop-chat { display: flex; height: 100%; }",
        ".desktop-chat-history { width: 260px; background: #f6f6f7; border-right: 1px solid #d8d8da;",
        "  display: flex; flex-direction: column; padding: 12px; box-sizing: border-box; }",
        ".desktop-chat-history.is-collapsed { display: none; }",
        ".desktop-history-header { font-weight: bold; margin-bottom: 8px; }",
        ".desktop-history-search { padding: 6px 8px; border: 1px solid #c9c9cc; border-radius: 6px; font: inherit; }",
        ".desktop-history-list { list-style: none; margin: 10px 0 0; padding: 0; overflow-y: auto; }",
        ".desktop-history-item { padding: 6px 4px; border-radius: 4px; cursor: pointer; }",
        ".desktop-history-item.is-current { background: #e2e2e6; }",
        ".desktop-history-time { display: block; color: #8a8a8f; font-size: 0.8em; }",
        ".desktop-chat-main { flex: 1; display: flex; flex-direction: column; min-width: 0; }",
        ".desktop-chat-toolbar { display: flex; align-items: center; gap: 10px; padding: 10px 16px;",
        "  background: #fff; border-bottom: 1px solid #d8d8da; }",
        ".desktop-toolbar-title { font-weight: bold; flex: 1; }",
        ".desktop-chat-toolbar button { border: 0; background: transparent; font-size: 1.2em; cursor: pointer; }",
        ".desktop-model-selector { padding: 4px 6px; font: inherit; }",
        ".desktop-conversation { flex: 1; overflow-y: auto; padding: 18px 24px; }",
        ".desktop-message { max-width: 78%; margin: 0 0 14px; padding: 10px 14px; border-radius: 10px;",
        "  white-space: pre-wrap; line-height: 1.4; }",
        ".desktop-message-user { margin-left: auto; background: #8f6a3c; color: #fff; }",
        ".desktop-message-assistant { background: #fff; border: 1px solid #dcdcdf; }",
        ".desktop-message-links { margin: 8px 0 0; padding-left: 18px; white-space: normal; }",
        ".desktop-message-links a { color: #8f6a3c; }",
        ".desktop-notice { color: #8a8a8f; }",
        ".desktop-composer { display: flex; gap: 10px; padding: 12px 16px; background: #fff;",
        "  border-top: 1px solid #d8d8da; }",
        ".desktop-composer textarea { flex: 1; resize: none; height: 3em; padding: 8px; font: inherit;",
        "  border: 1px solid #c9c9cc; border-radius: 8px; }",
        ".desktop-send-button, .desktop-stop-button { width: 44px; border: 0; border-radius: 8px;",
        "  background: #8f6a3c; color: #fff; font-size: 1.2em; cursor: pointer; }",
        ".desktop-stop-button { display: none; background: #6b6b70; }",
        ".desktop-composer.is-busy .desktop-stop-button { display: block; }",
        ".desktop-composer.is-busy .desktop-send-button { display: none; }"
    ].join("\n");
    head.appendChild(style);

    function element(tag, className, text) {
        var node = document.createElement(tag);
        if (className)
            node.className = className;
        if (text !== undefined)
            node.textContent = text;
        return node;
    }

    var app = element("div");
    app.id = "app";
    body.appendChild(app);
    var chat = element("div", "desktop-chat");
    app.appendChild(chat);
    var historyPanel = element("aside", "desktop-chat-history");
    if (stored("localStorage", "desktop-history-collapsed") === "true")
        historyPanel.classList.add("is-collapsed");
    historyPanel.appendChild(element("div", "desktop-history-header", t.history));
    var search = element("input", "desktop-history-search");
    search.placeholder = t.search;
    historyPanel.appendChild(search);
    var historyList = element("ul", "desktop-history-list");
    historyPanel.appendChild(historyList);
    chat.appendChild(historyPanel);

    var main = element("main", "desktop-chat-main");
    chat.appendChild(main);
    // A titled button of `type` in `parent`.
    function button(parent, type, className, text, title) {
        var node = element("button", className, text);
        node.type = type;
        node.title = title;
        parent.appendChild(node);
        return node;
    }
    var toolbar = element("header", "desktop-chat-toolbar");
    var toggle = button(toolbar, "button", "desktop-history-toggle", "\u2630", t.toggle);
    toggle.setAttribute("data-history-toggle", "");
    toolbar.appendChild(element("span", "desktop-toolbar-title", t.title));
    var models = element("select", "desktop-model-selector desktop-model-picker");
    models.title = t.model;
    toolbar.appendChild(models);
    var newChat = button(toolbar, "button", "desktop-new-chat", "+", t.newChat);
    main.appendChild(toolbar);
    var conversation = element("section", "desktop-conversation");
    main.appendChild(conversation);
    var composer = element("form", "desktop-composer");
    var input = element("textarea", "desktop-composer-input");
    input.placeholder = t.placeholder;
    composer.appendChild(input);
    button(composer, "submit", "desktop-send-button", "\u27a4", t.send);
    var stop = button(composer, "button", "desktop-stop-button", "\u25a0", t.stop);
    main.appendChild(composer);

    var state = { chatId: null, chats: [], pending: null };

    function notice(text) {
        conversation.textContent = "";
        conversation.appendChild(element("p", "desktop-notice", text));
    }

    function api(method, path, value) {
        var request = new XMLHttpRequest();
        var done = new Promise(function (resolve, reject) {
            request.open(method, path);
            if (token)
                request.setRequestHeader("Authorization", "Bearer " + token);
            request.setRequestHeader("Accept", "application/json");
            if (value !== undefined)
                request.setRequestHeader("Content-Type", "application/json");
            request.onload = function () {
                var parsed = null;
                try {
                    parsed = JSON.parse(request.responseText);
                } catch (e) {
                    parsed = null;
                }
                if (request.status >= 200 && request.status < 300)
                    resolve(parsed);
                else
                    reject(request.status);
            };
            request.onerror = function () { reject(0); };
            request.onabort = function () { reject(-1); };
            request.send(value === undefined ? null : JSON.stringify(value));
        });
        done.request = request;
        return done;
    }

    function addMessage(message) {
        var role = message && message.role === "user" ? "user" : "assistant";
        var node = element("div", "desktop-message desktop-message-" + role, String(message && message.text || ""));
        var links = message && Array.isArray(message.links) ? message.links : [];
        var list = null;
        links.forEach(function (link) {
            var url = link && typeof link.url === "string" ? link.url : "";
            if (!/^https?:\/\//i.test(url))
                return;
            if (!list) {
                list = element("ul", "desktop-message-links");
                list.setAttribute("aria-label", t.sources);
                node.appendChild(list);
            }
            var item = element("li");
            var anchor = element("a", "desktop-message-link", String(link.title || url));
            anchor.href = url;
            item.appendChild(anchor);
            list.appendChild(item);
        });
        conversation.appendChild(node);
        conversation.scrollTop = conversation.scrollHeight;
    }

    function showHistory() {
        historyList.textContent = "";
        var filter = search.value.toLowerCase();
        var shown = state.chats.filter(function (c) {
            return String(c.title || "").toLowerCase().indexOf(filter) >= 0;
        });
        if (shown.length === 0)
            historyList.appendChild(element("li", "desktop-notice", t.noChats));
        shown.forEach(function (c) {
            var item = element("li", "desktop-history-item" + (c.id === state.chatId ? " is-current" : ""),
                               String(c.title || ""));
            var when = element("span", "desktop-history-time",
                               c.updated ? new Date(c.updated * 1000).toLocaleString(language) : "");
            item.appendChild(when);
            historyList.appendChild(item);
        });
    }

    function ask(text) {
        if (state.pending || !text)
            return;
        addMessage({ role: "user", text: text });
        composer.classList.add("is-busy");
        state.pending = api("POST", "/api/chats/messages",
                            { chat_id: state.chatId, text: text, language: language, model: models.value });
        state.pending.then(function (reply) {
            state.chatId = reply.chat.id;
            var known = state.chats.filter(function (c) { return c.id !== reply.chat.id; });
            state.chats = [reply.chat].concat(known);
            showHistory();
            addMessage(reply.answer);
        }, function (status) {
            if (status !== -1)
                addMessage({ role: "assistant", text: status === 401 || status === 403 ? t.signIn : t.failed });
        }).then(function () {
            state.pending = null;
            composer.classList.remove("is-busy");
        });
    }

    composer.addEventListener("submit", function (event) {
        event.preventDefault();
        var text = input.value.trim();
        input.value = "";
        ask(text);
    });
    input.addEventListener("keydown", function (event) {
        if (event.key === "Enter" && !event.shiftKey) {
            event.preventDefault();
            composer.dispatchEvent(new Event("submit", { cancelable: true }));
        }
    });
    stop.addEventListener("click", function () {
        if (state.pending)
            state.pending.request.abort();
    });
    toggle.addEventListener("click", function () {
        var collapsed = historyPanel.classList.toggle("is-collapsed");
        try {
            window.localStorage.setItem("desktop-history-collapsed", collapsed ? "true" : "false");
        } catch (e) {
            // The layout still changes; it is not remembered.
        }
    });
    newChat.addEventListener("click", function () {
        state.chatId = null;
        conversation.textContent = "";
        showHistory();
    });
    search.addEventListener("input", showHistory);

    notice(t.loading);
    Promise.all([api("GET", "/api/chats"), api("GET", "/api/models"), api("GET", "/api/custom-models"),
                 api("GET", "/api/settings")]).then(function (loaded) {
        state.chats = Array.isArray(loaded[0]) ? loaded[0] : [];
        var all = (Array.isArray(loaded[1]) ? loaded[1] : []).concat(Array.isArray(loaded[2]) ? loaded[2] : []);
        all.forEach(function (m) {
            var option = element("option", "", String(m && m.name || m && m.id || ""));
            option.value = String(m && m.id || "");
            models.appendChild(option);
        });
        if (loaded[3] && typeof loaded[3].model === "string")
            models.value = loaded[3].model;
        conversation.textContent = "";
        showHistory();
        if (user && user.name)
            document.title = t.title + " \u2014 " + user.name;
        root.dataset.tarnolixReady = "true";
        window.dispatchEvent(new Event("tarnolix-ai-ready"));
    }, function (status) {
        notice(status === 401 || status === 403 ? t.signIn : t.failed);
    });
})();
