<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>Database</name>
    <message>
        <source>Ошибка базы данных</source>
        <translation>Database error</translation>
    </message>
    <message>
        <source>%1: %2
Последний запрос: %3</source>
        <translation>%1: %2
Last query: %3</translation>
    </message>
    <message>
        <source>Соединение с базой данных не установлено!</source>
        <translation>No connection to the database!</translation>
    </message>
</context>
<context>
    <name>HistoryPopup</name>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>История поиска</source>
        <translation>Search history</translation>
    </message>
</context>
<context>
    <name>IndexingDlg</name>
    <message>
        <source>Индексация</source>
        <translation>Indexing</translation>
    </message>
    <message>
        <source>Завершение индексации</source>
        <translation>Finishing the indexing</translation>
    </message>
    <message>
        <source>Прогресс: </source>
        <translation>Progress: </translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>IndexWriterThreadImpl</name>
    <message>
        <source>Требуется переиндексация!</source>
        <translation>Reindexing is required!</translation>
    </message>
</context>
<context>
    <name>JsonTableSaver</name>
    <message>
        <source>Столбец &quot;%1&quot; c типом &quot;%2&quot; уже существует!</source>
        <translation>The column &quot;%1&quot; of type &quot;%2&quot; already exists!</translation>
    </message>
    <message>
        <source>Нельзя добавить новый столбец в непустую таблицу!</source>
        <translation>A new column cannot be added to a table that has rows!</translation>
    </message>
    <message>
        <source>Столбец &quot;%1&quot; c типом &quot;%2&quot; не найден в таблице!</source>
        <translation>The column &quot;%1&quot; of type &quot;%2&quot; is not in the table!</translation>
    </message>
    <message>
        <source>Таблица в JSON файле повреждена!</source>
        <translation>The table in the JSON file is damaged!</translation>
    </message>
</context>
<context>
    <name>QCoreApplication</name>
    <message>
        <source>Английский</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Русский</source>
        <translation>Russian</translation>
    </message>
    <message>
        <source>Санскрит</source>
        <translation>Sanskrit</translation>
    </message>
    <message>
        <source>Таблица в JSON файле повреждена!</source>
        <comment>JsonTableSaver</comment>
        <translation>The table in the JSON file is damaged!</translation>
    </message>
    <message>
        <source>Столбец &quot;%1&quot; c типом &quot;%2&quot; уже существует!</source>
        <comment>JsonTableSaver</comment>
        <translation>The column &quot;%1&quot; of type &quot;%2&quot; already exists!</translation>
    </message>
    <message>
        <source>Нельзя добавить новый столбец в непустую таблицу!</source>
        <comment>JsonTableSaver</comment>
        <translation>A column cannot be added to a table that has rows!</translation>
    </message>
    <message>
        <source>Столбец &quot;%1&quot; c типом &quot;%2&quot; не найден в таблице!</source>
        <comment>JsonTableSaver</comment>
        <translation>The column &quot;%1&quot; of type &quot;%2&quot; was not found in the table!</translation>
    </message>
</context>
<context>
    <name>DebugHelper</name>
    <message>
        <source>Выберите архив книги</source>
        <translation>Choose a book archive</translation>
    </message>
    <message>
        <source>Удалено книг: %1</source>
        <translation>Books deleted: %1</translation>
    </message>
    <message>
        <source>Книги не удалены: %1</source>
        <translation>The books were not deleted: %1</translation>
    </message>
    <message>
        <source>Индексы не созданы: %1</source>
        <translation>The indexes were not created: %1</translation>
    </message>
    <message>
        <source>Архив книги не выбран</source>
        <translation>No book archive was chosen</translation>
    </message>
    <message>
        <source>Книга добавлена из архива %1</source>
        <translation>Book added from the archive %1</translation>
    </message>
    <message>
        <source>Книга не добавлена: %1</source>
        <translation>The book was not added: %1</translation>
    </message>
</context>
<context>
    <name>HTMLCreator</name>
    <message>
        <source>Новая вкладка</source>
        <translation>New tab</translation>
    </message>
    <message>
        <source>Воспользуйтесь поиском </source>
        <translation>Use the search </translation>
    </message>
    <message>
        <source>(сверху)</source>
        <translation>(above)</translation>
    </message>
    <message>
        <source>или откройте любую книгу из каталога</source>
        <translation>or open any book from the catalogue</translation>
    </message>
    <message>
        <source>(слева)</source>
        <translation>(on the left)</translation>
    </message>
    <message>
        <source>рус</source>
        <translation>rus</translation>
    </message>
    <message>
        <source>Сортировать по:</source>
        <translation>Sort by:</translation>
    </message>
    <message>
        <source>релевантности</source>
        <translation>relevance</translation>
    </message>
    <message>
        <source>каталогу</source>
        <translation>catalogue</translation>
    </message>
    <message>
        <source>совпадениям</source>
        <translation>matches</translation>
    </message>
    <message>
        <source>Показать на английском языке</source>
        <translation>Show in English</translation>
    </message>
    <message>
        <source>Показать на русском языке</source>
        <translation>Show in Russian</translation>
    </message>
    <message>
        <source>Этот стих в других книгах</source>
        <translation>This verse in other books</translation>
    </message>
    <message>
        <source>Неизвестный язык</source>
        <translation>Unknown language</translation>
    </message>
    <message>
        <source>Книги: </source>
        <translation>Books: </translation>
    </message>
    <message>
        <source>На английском: </source>
        <translation>In English: </translation>
    </message>
    <message>
        <source>На русском: </source>
        <translation>In Russian: </translation>
    </message>
    <message>
        <source>На санскрите: </source>
        <translation>In Sanskrit: </translation>
    </message>
    <message>
        <source>Смотреть весь список</source>
        <translation>Show the whole list</translation>
    </message>
    <message>
        <source>Свернуть</source>
        <translation>Collapse</translation>
    </message>
    <message>
        <source>На английском</source>
        <translation>In English</translation>
    </message>
    <message>
        <source>На русском</source>
        <translation>In Russian</translation>
    </message>
    <message>
        <source>На санскрите</source>
        <translation>In Sanskrit</translation>
    </message>
    <message>
        <source>Связи:</source>
        <translation>Links:</translation>
    </message>
    <message>
        <source>Страница недоступна</source>
        <translation>Page unavailable</translation>
    </message>
    <message>
        <source>Эта страница в программе пока не работает.</source>
        <translation>This page does not work in the program yet.</translation>
    </message>
    <message>
        <source>Адрес страницы не распознан.</source>
        <translation>The page address was not recognised.</translation>
    </message>
    <message>
        <source>Не удалось открыть страницу.</source>
        <translation>The page could not be opened.</translation>
    </message>
    <message>
        <source>На английском:</source>
        <translation>In English:</translation>
    </message>
    <message>
        <source>На русском:</source>
        <translation>In Russian:</translation>
    </message>
    <message>
        <source>На санскрите:</source>
        <translation>In Sanskrit:</translation>
    </message>
    <message>
        <source>Книги:</source>
        <translation>Books:</translation>
    </message>
    <message>
        <source>Неизвестный язык:</source>
        <translation>Unknown language:</translation>
    </message>
    <message>
        <source>Книги</source>
        <translation>Books</translation>
    </message>
    <message>
        <source>Комментарии</source>
        <translation>Commentaries</translation>
    </message>
    <message>
        <source>Читать</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Связанные книги</source>
        <translation>Related books</translation>
    </message>
    <message>
        <source>Выходные данные</source>
        <translation>Publication data</translation>
    </message>
    <message>
        <source>Название:</source>
        <translation>Title:</translation>
    </message>
    <message>
        <source>Оригинальное название:</source>
        <translation>Original title:</translation>
    </message>
    <message>
        <source>Автор:</source>
        <translation>Author:</translation>
    </message>
    <message>
        <source>Авторы:</source>
        <translation>Authors:</translation>
    </message>
    <message>
        <source>Комментатор:</source>
        <translation>Commentator:</translation>
    </message>
    <message>
        <source>Комментаторы:</source>
        <translation>Commentators:</translation>
    </message>
    <message>
        <source>Язык перевода:</source>
        <translation>Translation language:</translation>
    </message>
    <message>
        <source>Издательство:</source>
        <translation>Publisher:</translation>
    </message>
    <message>
        <source>Год издания:</source>
        <translation>Year of publication:</translation>
    </message>
    <message>
        <source>ISBN:</source>
        <translation>ISBN:</translation>
    </message>
    <message>
        <source>Количество страниц:</source>
        <translation>Number of pages:</translation>
    </message>
    <message>
        <source>Тираж:</source>
        <translation>Print run:</translation>
    </message>
    <message>
        <source>Ничего не найдено!</source>
        <translation>Nothing found!</translation>
    </message>
    <message>
        <source>Слово не найдено!</source>
        <translation>Word not found!</translation>
    </message>
    <message>
        <source>Слово найдено в категориях:</source>
        <translation>The word was found in the categories:</translation>
    </message>
    <message>
        <source>определение</source>
        <translation>definition</translation>
    </message>
    <message>
        <source>определения</source>
        <translation>definitions</translation>
    </message>
    <message>
        <source>определений</source>
        <translation>definitions</translation>
    </message>
    <message>
        <source>Избранное</source>
        <translation>Favorites</translation>
    </message>
    <message>
        <source>Экспорт</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Импорт</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Повреждено</source>
        <translation>Damaged</translation>
    </message>
    <message>
        <source>Заметка</source>
        <translation>Note</translation>
    </message>
    <message numerus="yes">
        <source>%n элемент</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n элемента</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
    <message>
        <source>Конвертер</source>
        <translation>Converter</translation>
    </message>
    <message>
        <source>Введите текст в поле или </source>
        <translation>Type the text into the box or </translation>
    </message>
    <message>
        <source> вставьте из буфера обмена</source>
        <translation> paste it from the clipboard</translation>
    </message>
    <message>
        <source>IAST</source>
        <translation>IAST</translation>
    </message>
    <message>
        <source>Balaram</source>
        <translation>Balaram</translation>
    </message>
    <message>
        <source>Velthius</source>
        <translation>Velthius</translation>
    </message>
    <message>
        <source>HK</source>
        <translation>HK</translation>
    </message>
    <message>
        <source>Cyrillic (Russian)</source>
        <translation>Cyrillic (Russian)</translation>
    </message>
    <message>
        <source>Cyrillic IAST (Russian)</source>
        <translation>Cyrillic IAST (Russian)</translation>
    </message>
    <message>
        <source>Cyrillic (Ukrainian)</source>
        <translation>Cyrillic (Ukrainian)</translation>
    </message>
    <message>
        <source>Использовать &quot;ṃ&quot;</source>
        <translation>Use &quot;ṃ&quot;</translation>
    </message>
    <message>
        <source>Копировать текст</source>
        <translation>Copy text</translation>
    </message>
</context>
<context>
    <name>QueryLimits</name>
    <message>
        <source>Запрос длиннее %1 знаков. Сократите его.</source>
        <translation>The query is longer than %1 characters. Please shorten it.</translation>
    </message>
    <message>
        <source>В запросе слишком много слов, или он подходит к слишком многим словам. Сократите запрос или уточните его.</source>
        <translation>The query has too many words, or matches too many words. Please shorten or narrow it.</translation>
    </message>
</context>
<context>
    <name>SearchControl</name>
    <message>
        <source>Выберите хотя бы одну книгу, секцию, категорию или словарь для поиска.</source>
        <translation>Choose at least one book, section, category or dictionary to search.</translation>
    </message>
    <message>
        <source>Выбрать источники</source>
        <translation>Choose sources</translation>
    </message>
    <message>
        <source>Выбрать книги</source>
        <translation>Choose books</translation>
    </message>
    <message>
        <source>Каталог</source>
        <translation>Catalogue</translation>
    </message>
    <message>
        <source>Русский</source>
        <translation>Russian</translation>
    </message>
    <message>
        <source>Английский</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Область поиска</source>
        <translation>Search in</translation>
    </message>
    <message>
        <source>Санскрит</source>
        <translation>Sanskrit</translation>
    </message>
    <message>
        <source>Перевод</source>
        <translation>Translation</translation>
    </message>
    <message>
        <source>По книге</source>
        <translation>In the book</translation>
    </message>
</context>
<context>
    <name>SearchInBookStatus</name>
    <message>
        <source>Ошибка при поиске</source>
        <translation>Search error</translation>
    </message>
</context>
<context>
    <name>SearchInputField</name>
    <message>
        <source>Точное слово</source>
        <translation>Exact word</translation>
    </message>
    <message>
        <source>Полное совпадение</source>
        <translation>Full match</translation>
    </message>
    <message>
        <source>Содержит</source>
        <translation>Contains</translation>
    </message>
    <message>
        <source>Начинается с</source>
        <translation>Starts with</translation>
    </message>
    <message>
        <source>Введите слово</source>
        <translation>Enter a word</translation>
    </message>
    <message>
        <source>Введите запрос</source>
        <translation>Enter a query</translation>
    </message>
</context>
<context>
    <name>SearchSettingsCreator</name>
    <message>
        <source>Не удалось начать поиск!(0x54977751)</source>
        <translation>Could not start the search!(0x54977751)</translation>
    </message>
    <message>
        <source>Не удалось начать поиск!(0x54977752)</source>
        <translation>Could not start the search!(0x54977752)</translation>
    </message>
    <message>
        <source>Нельзя использовать фильтр по каталогу, если язык каталога не соответствует языку поиска!
Фильтр проигнорирован!</source>
        <translation>The catalogue filter cannot be used when the catalogue language differs from the search language!
The filter was ignored!</translation>
    </message>
</context>
<context>
    <name>SecondThread</name>
    <message>
        <source>Не удалось открыть базу данных! Поиск может не работать!</source>
        <translation>The database could not be opened! Search may not work!</translation>
    </message>
</context>
<context>
    <name>Tarnolix</name>
    <message>
        <source>Приложение уже запущено!</source>
        <translation>The application is already running!</translation>
    </message>
    <message>
        <source>Перевести онлайн</source>
        <translation>Translate online</translation>
    </message>
    <message>
        <source>Не удалось запустить веб-браузер. Откройте эту ссылку в браузере, чтобы перевести текст:</source>
        <translation>No web browser could be started. Open this link in a browser to translate the text:</translation>
    </message>
    <message>
        <source>Не удалось открыть сохранённую библиотеку. Данные сохранены; закройте приложение и повторите запуск.</source>
        <translation>The saved library could not be opened. Your data is kept; close the application and start it again.</translation>
    </message>
    <message>
        <source>Не удалось открыть библиотеку аккаунта. Данные сохранены; закройте и повторно откройте приложение.</source>
        <translation>The account library could not be opened. Your data is kept; close the application and open it again.</translation>
    </message>
    <message>
        <source>Сохранённая сессия принадлежит другому аккаунту. Книги не удалены. Закройте приложение и войдите снова.</source>
        <translation>The saved session belongs to another account. No books were deleted. Close the application and sign in again.</translation>
    </message>
    <message>
        <source>Библиотеку аккаунта не удаётся открыть: её файл повреждён. Её можно отложить (файлы останутся на диске) и загрузить библиотеку заново.</source>
        <translation>The account library cannot be opened: its file is damaged. It can be set aside (its files stay on the disk) and the library downloaded anew.</translation>
    </message>
    <message>
        <source>Не удалось отложить повреждённую библиотеку.</source>
        <translation>The damaged library could not be set aside.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source> (Индексация </source>
        <translation> (Indexing </translation>
    </message>
    <message>
        <source>Tarnolix</source>
        <translation>Tarnolix</translation>
    </message>
</context>
<context>
    <name>About</name>
    <message>
        <source>О программе Tarnolix</source>
        <translation>About Tarnolix</translation>
    </message>
    <message>
        <source>Tarnolix %1. Написан на Qt с Lucene++, ICU, SQLite, QuaZip и OpenSSL; шрифты PT Sans и PT Serif компании ParaType.</source>
        <translation>Tarnolix %1. Written with Qt, Lucene++, ICU, SQLite, QuaZip and OpenSSL; PT Sans and PT Serif fonts by ParaType.</translation>
    </message>
    <message>
        <source>Обучение работе с программой</source>
        <translation>Learn to use the program</translation>
    </message>
    <message>
        <source>Читальный зал писаний, переводов и комментариев</source>
        <translation>A reading room of scriptures, translations and commentaries</translation>
    </message>
</context>
<context>
    <name>AiButton</name>
    <message>
        <source>AI-чат</source>
        <translation>AI chat</translation>
    </message>
</context>
<context>
    <name>BookModeButton2</name>
    <message>
        <source>Выйти из режима чтения</source>
        <translation>Leave reading mode</translation>
    </message>
    <message>
        <source>Перейти в режим чтения</source>
        <translation>Reading mode</translation>
    </message>
</context>
<context>
    <name>ContentSettingsButton</name>
    <message>
        <source>Настройки текста</source>
        <translation>Text settings</translation>
    </message>
</context>
<context>
    <name>ConverterButton</name>
    <message>
        <source>Конвертер кодировок</source>
        <translation>Transliteration converter</translation>
    </message>
</context>
<context>
    <name>DeleteButton</name>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>EngCatalogButton</name>
    <message>
        <source>Каталог английских книг</source>
        <translation>Catalogue of English books</translation>
    </message>
</context>
<context>
    <name>FTSearchPageStatus</name>
    <message>
        <source>Поиск</source>
        <translation>Search</translation>
    </message>
    <message>
        <source> - Поиск</source>
        <translation> - Search</translation>
    </message>
    <message>
        <source>Ошибка при поиске</source>
        <translation>Search error</translation>
    </message>
    <message>
        <source>Библиотека изменилась или недоступна. Повторите поиск после обновления.</source>
        <translation>The library has changed or is unavailable. Repeat the search after the update.</translation>
    </message>
</context>
<context>
    <name>FavoritesButton</name>
    <message>
        <source>Избранное</source>
        <translation>Favorites</translation>
    </message>
</context>
<context>
    <name>GlossaryButton</name>
    <message>
        <source>Санскритские словари</source>
        <translation>Sanskrit dictionaries</translation>
    </message>
</context>
<context>
    <name>HistoryButton</name>
    <message>
        <source>История</source>
        <translation>History</translation>
    </message>
</context>
<context>
    <name>InfoButton</name>
    <message>
        <source>О книге</source>
        <translation>About the book</translation>
    </message>
</context>
<context>
    <name>MessagePopup</name>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
</context>
<context>
    <name>GlossaryPageStatus</name>
    <message>
        <source> словарь</source>
        <translation> glossary</translation>
    </message>
    <message>
        <source>Словарь</source>
        <translation>Glossary</translation>
    </message>
</context>
<context>
    <name>NewTabStatus</name>
    <message>
        <source>Новая вкладка</source>
        <translation>New tab</translation>
    </message>
</context>
<context>
    <name>OpenNewTabMenu</name>
    <message>
        <source>Открыть в новой вкладке</source>
        <translation>Open in a new tab</translation>
    </message>
</context>
<context>
    <name>RusCatalogButton</name>
    <message>
        <source>Каталог русских книг</source>
        <translation>Catalogue of Russian books</translation>
    </message>
</context>
<context>
    <name>SanCatalogButton</name>
    <message>
        <source>Каталог книг на санскрите</source>
        <translation>Catalogue of Sanskrit books</translation>
    </message>
</context>
<context>
    <name>ScaleControl</name>
    <message>
        <source>Масштаб:</source>
        <translation>Scale:</translation>
    </message>
</context>
<context>
    <name>SettingsDlg</name>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Актуальная версия</source>
        <translation>Up to date</translation>
    </message>
    <message>
        <source>База книг: загрузка не завершена</source>
        <translation>Book library: download not finished</translation>
    </message>
    <message>
        <source>Версия базы книг: от </source>
        <translation>Book library version dated </translation>
    </message>
    <message>
        <source>Версия программы: </source>
        <translation>Program version: </translation>
    </message>
    <message>
        <source>Гость</source>
        <translation>Guest</translation>
    </message>
    <message>
        <source>Доступ к AI:</source>
        <translation>AI access:</translation>
    </message>
    <message>
        <source>Доступен</source>
        <translation>Available</translation>
    </message>
    <message>
        <source>Доступна версия </source>
        <translation>Version available: </translation>
    </message>
    <message>
        <source>Другое</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>Духовное имя:</source>
        <translation>Spiritual name:</translation>
    </message>
    <message>
        <source>Е-mail адрес</source>
        <translation>E-mail address</translation>
    </message>
    <message>
        <source>Есть обновления</source>
        <translation>Updates available</translation>
    </message>
    <message>
        <source>Изменить личные данные</source>
        <translation>Change personal data</translation>
    </message>
    <message>
        <source>Изменить пароль</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>Изменить</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>Имя:</source>
        <translation>First name:</translation>
    </message>
    <message>
        <source>Масштаб интерфейса:</source>
        <translation>Interface scale:</translation>
    </message>
    <message>
        <source>Нет доступа</source>
        <translation>No access</translation>
    </message>
    <message>
        <source>Обновлений нет</source>
        <translation>No updates</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Подождите...</source>
        <translation>Please wait...</translation>
    </message>
    <message>
        <source>Проверка...</source>
        <translation>Checking...</translation>
    </message>
    <message>
        <source>Уровень доступа:</source>
        <translation>Access level:</translation>
    </message>
    <message>
        <source>Фамилия:</source>
        <translation>Last name:</translation>
    </message>
    <message>
        <source>Язык интерфейса</source>
        <translation>Interface language</translation>
    </message>
</context>
<context>
    <name>TextContextMenu</name>
    <message>
        <source>Вырезать</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Вставить</source>
        <translation>Paste</translation>
    </message>
</context>
<context>
    <name>UrlCreatorImpl</name>
    <message>
        <source>Книга не найдена!</source>
        <translation>Book not found!</translation>
    </message>
</context>
<context>
    <name>WBWSearchButton</name>
    <message>
        <source>Поиск в пословном переводе</source>
        <translation>Search the word-by-word translations</translation>
    </message>
</context>
<context>
    <name>CatalogAuthorsModel</name>
    <message>
        <source>Ошибка при загрузке каталога: %1</source>
        <translation>Error loading the catalogue: %1</translation>
    </message>
</context>
<context>
    <name>CatalogCategoriesModel</name>
    <message>
        <source>Ошибка при загрузке каталога: %1</source>
        <translation>Error loading the catalogue: %1</translation>
    </message>
</context>
<context>
    <name>CatalogNamesModel</name>
    <message>
        <source>Ошибка при загрузке каталога: %1</source>
        <translation>Error loading the catalogue: %1</translation>
    </message>
</context>
<context>
    <name>tarnolix::SearchSettingsCreator</name>
    <message>
        <source>Не удалось начать поиск!(0x54977751)</source>
        <translation>Could not start the search!(0x54977751)</translation>
    </message>
    <message>
        <source>Не удалось начать поиск!(0x54977752)</source>
        <translation>Could not start the search!(0x54977752)</translation>
    </message>
    <message>
        <source>Нельзя использовать фильтр по каталогу, если язык каталога не соответствует языку поиска!
Фильтр проигнорирован!</source>
        <translation>The catalogue filter cannot be used when the catalogue language differs from the search language!
The filter was ignored!</translation>
    </message>
</context>
<context>
    <name>TabStatus</name>
    <message>
        <source>Ошибка 0x54256972</source>
        <translation>Error 0x54256972</translation>
    </message>
</context>
<context>
    <name>ConverterPageStatus</name>
    <message>
        <source>Конвертер</source>
        <translation>Converter</translation>
    </message>
    <message>
        <source>Преобразование не поддерживается</source>
        <translation>Conversion is not supported</translation>
    </message>
</context>
<context>
    <name>TabWebChannel</name>
    <message>
        <source>Примечание №%1</source>
        <translation>Note No. %1</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>Войти снова</source>
        <translation>Sign in again</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Открыть установленную библиотеку без сети</source>
        <translation>Open the installed library offline</translation>
    </message>
    <message>
        <source>Отложить повреждённую библиотеку и загрузить заново</source>
        <translation>Set the damaged library aside and download it anew</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Подготовка библиотеки</source>
        <translation>Preparing the library</translation>
    </message>
    <message>
        <source>Проверка аккаунта</source>
        <translation>Checking the account</translation>
    </message>
    <message>
        <source>Установленные данные сохраняются до завершения проверки новой библиотеки.</source>
        <translation>The installed data are kept until the new library has been checked.</translation>
    </message>
</context>
<context>
    <name>Login</name>
    <message>
        <source>E-mail адрес</source>
        <translation>E-mail address</translation>
    </message>
    <message>
        <source>Войти</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>Вход в систему</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>Забыли пароль?</source>
        <translation>Forgot your password?</translation>
    </message>
    <message>
        <source>Запомнить меня</source>
        <translation>Remember me</translation>
    </message>
    <message>
        <source>Пароль</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Поле E-Mail адрес обязательно для заполнения.</source>
        <translation>The e-mail address is required.</translation>
    </message>
    <message>
        <source>Поле Пароль обязательно для заполнения.</source>
        <translation>The password is required.</translation>
    </message>
    <message>
        <source>Политика конфиденциальности</source>
        <translation>Privacy policy</translation>
    </message>
    <message>
        <source>Пользовательское соглашение</source>
        <translation>Terms of use</translation>
    </message>
    <message>
        <source>Регистрация</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>Укажите корректные данные</source>
        <translation>Enter valid details</translation>
    </message>
</context>
<context>
    <name>Header</name>
    <message>
        <source>Выйти</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>AI-чат</source>
        <translation>AI chat</translation>
    </message>
</context>
<context>
    <name>ContentSettings</name>
    <message>
        <source>Диакритика</source>
        <translation>Diacritics</translation>
    </message>
    <message>
        <source>Комментарий</source>
        <translation>Commentary</translation>
    </message>
    <message>
        <source>Перевод</source>
        <translation>Translation</translation>
    </message>
    <message>
        <source>Показывать:</source>
        <translation>Show:</translation>
    </message>
    <message>
        <source>Пословный перевод</source>
        <translation>Word by word</translation>
    </message>
    <message>
        <source>Санскрит</source>
        <translation>Sanskrit</translation>
    </message>
</context>
<context>
    <name>DebugWindow</name>
    <message>
        <source>Авто синхронизация</source>
        <translation>Automatic synchronisation</translation>
    </message>
    <message>
        <source>Избранное</source>
        <translation>Favorites</translation>
    </message>
    <message>
        <source>База книг</source>
        <translation>Book library</translation>
    </message>
    <message>
        <source>Для запуска JS скрипта(%1) в текущей вкладке нажмите F2</source>
        <translation>Press F2 to run the JS script (%1) in the current tab</translation>
    </message>
    <message>
        <source>Добавить книгу</source>
        <translation>Add a book</translation>
    </message>
    <message>
        <source>Окно для отладки</source>
        <translation>Debug window</translation>
    </message>
    <message>
        <source>Папка для сохранения скачанных архивов книг:</source>
        <translation>Folder for the downloaded book archives:</translation>
    </message>
    <message>
        <source>Удалить все книги</source>
        <translation>Delete all books</translation>
    </message>
</context>
<context>
    <name>InputTextDialog</name>
    <message>
        <source>Ок</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Logout</name>
    <message>
        <source>Несинхронизированное избранное останется на этом устройстве и синхронизируется при следующем входе в тот же аккаунт.</source>
        <translation>Favorites not yet synchronised stay on this device and are synchronised the next time you sign in to the same account.</translation>
    </message>
    <message>
        <source>Выйти из аккаунта? Скачанные книги и избранное сохранятся.</source>
        <translation>Sign out of the account? Downloaded books and favorites are kept.</translation>
    </message>
    <message>
        <source>Выйти</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Settings2Dlg</name>
    <message>
        <source>Включить отладочные логи</source>
        <translation>Enable debug logs</translation>
    </message>
    <message>
        <source>Использовать OpenGL ES</source>
        <translation>Use OpenGL ES</translation>
    </message>
    <message>
        <source>Масштабирование при большой плотности пикселей</source>
        <translation>Scaling on high pixel density screens</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Перезапустите программу для применения изменений</source>
        <translation>Restart the program to apply the changes</translation>
    </message>
</context>
<context>
    <name>tarnolix::FTSearchThreadImpl</name>
    <message>
        <source>Ошибка в синтаксисе запроса: </source>
        <translation>Query syntax error: </translation>
    </message>
</context>
<context>
    <name>CatalogGlossariesModel</name>
    <message>
        <source>Ошибка при загрузке каталога: %1</source>
        <translation>Error loading the catalogue: %1</translation>
    </message>
</context>
<context>
    <name>CatalogGlossariesNamesModel</name>
    <message>
        <source>Ошибка при загрузке каталога: %1</source>
        <translation>Error loading the catalogue: %1</translation>
    </message>
</context>
<context>
    <name>FilterSearchThread</name>
    <message>
        <source>Не удалось открыть базу данных! Поиск может не работать!</source>
        <translation>The database could not be opened! Search may not work!</translation>
    </message>
    <message>
        <source>База данных не открыта!</source>
        <translation>The database is not open!</translation>
    </message>
    <message>
        <source>Ошибка при поиске</source>
        <translation>Search error</translation>
    </message>
</context>
<context>
    <name>BooksSearchResultsModel</name>
    <message>
        <source>Ошибка при загрузке результатов поиска: %1</source>
        <translation>Error loading the search results: %1</translation>
    </message>
</context>
<context>
    <name>CatalogHelper</name>
    <message>
        <source>Неизвестный язык</source>
        <translation>Unknown language</translation>
    </message>
    <message>
        <source>Не удалось обновить каталог: %1</source>
        <translation>Failed to update the catalog: %1</translation>
    </message>
</context>
<context>
    <name>TabControl</name>
    <message>
        <source>Открыто максимальное количество вкладок!</source>
        <translation>The maximum number of tabs is open!</translation>
    </message>
</context>
<context>
    <name>BookMngr</name>
    <message>
        <source>Книга не открыта!</source>
        <translation>The book is not open!</translation>
    </message>
    <message>
        <source>Книга недоступна в текущей библиотеке.</source>
        <translation>The book is not available in the current library.</translation>
    </message>
    <message>
        <source>Раздел книги не найдена</source>
        <translation>Book section not found</translation>
    </message>
</context>
<context>
    <name>FavoriteLogic</name>
    <message>
        <source>Не удалось загрузить избранное: </source>
        <translation>Could not load the favorites: </translation>
    </message>
    <message>
        <source>Не удалось обновить избранное: </source>
        <translation>Could not update the favorites: </translation>
    </message>
</context>
<context>
    <name>QApplication</name>
    <message>
        <source>Невозможно создать избранное для этого раздела книги!</source>
        <comment>FavoritesValidator</comment>
        <translation>A favorite cannot be created for this section of the book!</translation>
    </message>
    <message>
        <source>Раздел книги не найден! (ERROR 0xE7841469)</source>
        <comment>FavoritesValidator</comment>
        <translation>Book section not found! (ERROR 0xE7841469)</translation>
    </message>
    <message>
        <source>Раздел книги не найден!(0x89742575)</source>
        <translation>Book section not found!(0x89742575)</translation>
    </message>
    <message>
        <source>Книга не найдена!(0x89742579)</source>
        <translation>Book not found!(0x89742579)</translation>
    </message>
</context>
<context>
    <name>OpenBookStatus</name>
    <message>
        <source>В обновлённой книге нет разделов.</source>
        <translation>The updated book has no sections.</translation>
    </message>
    <message>
        <source>Не удалось обновить открытую книгу. Откройте её повторно.</source>
        <translation>The open book could not be updated. Open it again.</translation>
    </message>
    <message>
        <source>Источник: </source>
        <translation>Source: </translation>
    </message>
</context>
<context>
    <name>DatabaseUpdateDlg</name>
    <message>
        <source>Обновление справочников</source>
        <translation>Updating reference data</translation>
    </message>
    <message>
        <source>Загрузка книг</source>
        <translation>Downloading books</translation>
    </message>
    <message>
        <source>Загрузка словарей</source>
        <translation>Downloading glossaries</translation>
    </message>
    <message>
        <source>Установка словарей</source>
        <translation>Installing glossaries</translation>
    </message>
    <message>
        <source>Завершение обновления базы</source>
        <translation>Completing the library update</translation>
    </message>
    <message>
        <source>Ошибка загрузки</source>
        <translation>Download error</translation>
    </message>
    <message>
        <source>Прервано</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Ход загрузки: </source>
        <translation>Progress: </translation>
    </message>
    <message>
        <source> из </source>
        <translation> of </translation>
    </message>
    <message>
        <source>Прервать</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Подождите</source>
        <translation>Please wait</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Неизвестный статус</source>
        <translation>Unknown status</translation>
    </message>
    <message>
        <source>Обновление базы</source>
        <translation>Library update</translation>
    </message>
</context>
<context>
    <name>UpdateCompletingDlg</name>
    <message>
        <source>Завершение обновления</source>
        <translation>Completing the update</translation>
    </message>
</context>
<context>
    <name>UpdateLoadDlg</name>
    <message>
        <source>Загрузка обновления</source>
        <translation>Downloading the update</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>UpdateCompleter</name>
    <message>
        <source>Произошла ошибка при завершении обновлении базы.
При следующем запуске программы будет предпринята повторная попытка.
Текст ошибки: </source>
        <translation>An error occurred while completing the library update.
The next program start will try again.
Error text: </translation>
    </message>
</context>
<context>
    <name>UpdateCompleterImpl</name>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>UpdateLoader</name>
    <message>
        <source>Не удалось скачать обновление: </source>
        <translation>Could not download the update: </translation>
    </message>
    <message>
        <source>Не удалось начать установку: </source>
        <translation>Could not start the installation: </translation>
    </message>
</context>
<context>
    <name>BookCatalog</name>
    <message>
        <source>Санскритские словари</source>
        <translation>Sanskrit glossaries</translation>
    </message>
    <message>
        <source>Избранное</source>
        <translation>Favorites</translation>
    </message>
    <message>
        <source>Книги на английском</source>
        <translation>Books in English</translation>
    </message>
    <message>
        <source>Книги на русском</source>
        <translation>Books in Russian</translation>
    </message>
    <message>
        <source>Книги на санскрите</source>
        <translation>Books in Sanskrit</translation>
    </message>
    <message>
        <source>КАТЕГОРИИ</source>
        <translation>CATEGORIES</translation>
    </message>
    <message>
        <source>АВТОРЫ</source>
        <translation>AUTHORS</translation>
    </message>
    <message>
        <source>НАЗВАНИЯ</source>
        <translation>TITLES</translation>
    </message>
    <message>
        <source>СЛОВАРИ</source>
        <translation>GLOSSARIES</translation>
    </message>
    <message>
        <source>ВСЕ</source>
        <translation>ALL</translation>
    </message>
    <message>
        <source>КНИГИ RU</source>
        <translation>BOOKS RU</translation>
    </message>
    <message>
        <source>КНИГИ EN</source>
        <translation>BOOKS EN</translation>
    </message>
    <message>
        <source>Выбрать область поиска в каталоге</source>
        <translation>Choose the search scope in the catalogue</translation>
    </message>
    <message>
        <source>Вернуться к каталогу</source>
        <translation>Back to the catalogue</translation>
    </message>
    <message>
        <source>Поиск по каталогу</source>
        <translation>Search the catalogue</translation>
    </message>
    <message>
        <source>Источников:</source>
        <translation>Sources:</translation>
    </message>
    <message>
        <source>Найдено:</source>
        <translation>Found:</translation>
    </message>
    <message>
        <source>Книг:</source>
        <translation>Books:</translation>
    </message>
    <message>
        <source>Выбрать все</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Сбросить</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Свернуть все ветки</source>
        <translation>Collapse all</translation>
    </message>
    <message>
        <source>Развернуть</source>
        <translation>Expand</translation>
    </message>
</context>
<context>
    <name>FavoritesCatalogModel</name>
    <message>
        <source>Всё избранное</source>
        <translation>All favorites</translation>
    </message>
    <message>
        <source>Ошибка при загрузке каталога избранного: %1</source>
        <translation>Error loading the favorites catalogue: %1</translation>
    </message>
</context>
<context>
    <name>FavoritesDlgCatalogModel</name>
    <message>
        <source>Всё избранное</source>
        <translation>All favorites</translation>
    </message>
    <message>
        <source>Создать папку</source>
        <translation>Create folder</translation>
    </message>
    <message>
        <source>Ошибка при загрузке каталога избранного: %1</source>
        <translation>Error loading the favorites catalogue: %1</translation>
    </message>
    <message>
        <source>Не удалось создать папку: %1</source>
        <translation>Could not create the folder: %1</translation>
    </message>
    <message>
        <source>Не удалось переименовать папку: %1</source>
        <translation>Could not rename the folder: %1</translation>
    </message>
    <message>
        <source>Не удалось удалить папку: %1</source>
        <translation>Could not delete the folder: %1</translation>
    </message>
    <message>
        <source>Произошла ошибка: %1</source>
        <translation>An error occurred: %1</translation>
    </message>
</context>
<context>
    <name>IndexWriterHost</name>
    <message>
        <source>Поисковый индекс повреждён и строится заново. Пока он не готов, поиск находит не всё.</source>
        <translation>The search index was damaged and is being rebuilt. Until it is ready, search does not find everything.</translation>
    </message>
</context>
<context>
    <name>FavoritesByBooksModel</name>
    <message>
        <source>Ошибка при загрузке каталога избранного: %1</source>
        <translation>Error loading the favorites catalogue: %1</translation>
    </message>
    <message>
        <source>Ошибка при обновление каталога избранного: %1</source>
        <translation>Error updating the favorites catalogue: %1</translation>
    </message>
</context>
<context>
    <name>FavoritesSyncManager</name>
    <message>
        <source>Не удалось синхронизировать избранное!</source>
        <translation>Could not synchronise the favorites!</translation>
    </message>
    <message>
        <source>Не удалось проверить статус синхронизации избранного</source>
        <translation>Could not check the favorites synchronisation status</translation>
    </message>
</context>
<context>
    <name>FavoritesPageStatus</name>
    <message>
        <source>Избранное</source>
        <translation>Favorites</translation>
    </message>
    <message>
        <source>Заметка:</source>
        <translation>Note:</translation>
    </message>
    <message>
        <source>Ошибка при поиске</source>
        <translation>Search error</translation>
    </message>
</context>
<context>
    <name>FavoritesImportData</name>
    <message>
        <source>Неверный формат файла избранного</source>
        <translation>Invalid favorites file format</translation>
    </message>
    <message>
        <source>Неверный формат файла избранного(0xF4512474)</source>
        <translation>Invalid favorites file format(0xF4512474)</translation>
    </message>
    <message>
        <source>Неверный формат файла избранного(0xF4512480)</source>
        <translation>Invalid favorites file format(0xF4512480)</translation>
    </message>
    <message>
        <source>Неверный формат файла избранного(0xF4510074)</source>
        <translation>Invalid favorites file format(0xF4510074)</translation>
    </message>
    <message>
        <source>Неверный формат файла избранного(0xF4512483)</source>
        <translation>Invalid favorites file format(0xF4512483)</translation>
    </message>
    <message>
        <source>Неверный формат файла избранного(0xF4512473)</source>
        <translation>Invalid favorites file format(0xF4512473)</translation>
    </message>
    <message>
        <source>Неверный формат файла избранного(0xF4512471)</source>
        <translation>Invalid favorites file format(0xF4512471)</translation>
    </message>
    <message>
        <source>Неверный формат файла избранного(0xF4512472)</source>
        <translation>Invalid favorites file format(0xF4512472)</translation>
    </message>
    <message>
        <source>Не удалось открыть файл &quot;%1&quot;. Ошибка: %2</source>
        <translation>Could not open the file &quot;%1&quot;. Error: %2</translation>
    </message>
    <message>
        <source>Не удалось распарсить файл &quot;%1&quot;. Ошибка: %2</source>
        <translation>Could not parse the file &quot;%1&quot;. Error: %2</translation>
    </message>
    <message>
        <source>Не удалось открыть файл &quot;%1&quot; для записи. Ошибка: %2</source>
        <translation>Could not open the file &quot;%1&quot; for writing. Error: %2</translation>
    </message>
    <message>
        <source>Не удалось записать файл &quot;%1&quot;. Ошибка: %2</source>
        <translation>Could not write the file &quot;%1&quot;. Error: %2</translation>
    </message>
</context>
<context>
    <name>FavoriteLimits</name>
    <message>
        <source>Название папки длиннее %1 знаков. Сократите его.</source>
        <translation>The folder name is longer than %1 characters. Please shorten it.</translation>
    </message>
    <message>
        <source>Заголовок избранного длиннее %1 знаков. Сократите его.</source>
        <translation>The favorite's title is longer than %1 characters. Please shorten it.</translation>
    </message>
    <message>
        <source>Заметка длиннее %1 знаков. Сократите её.</source>
        <translation>The note is longer than %1 characters. Please shorten it.</translation>
    </message>
    <message>
        <source>Папки вложены глубже %1 уровней: такие папки не принимаются.</source>
        <translation>The folders are nested deeper than %1 levels: such folders are not accepted.</translation>
    </message>
</context>
<context>
    <name>FavoritesExporter</name>
    <message>
        <source>Нечего экспортировать!</source>
        <translation>Nothing to export!</translation>
    </message>
    <message>
        <source>Экспорт завершён!</source>
        <translation>Export finished!</translation>
    </message>
    <message>
        <source>Экспортировано элементов: %1</source>
        <translation>Items exported: %1</translation>
    </message>
</context>
<context>
    <name>FavoritesImporter</name>
    <message>
        <source>Не удалось импортировать избранное: </source>
        <translation>Could not import the favorites: </translation>
    </message>
    <message>
        <source>нужная книга отсутствует или её содержимое было изменено!</source>
        <translation>a book they need is missing or its text has changed!</translation>
    </message>
    <message>
        <source>нужная книга отсутствует!</source>
        <translation>a book they need is missing!</translation>
    </message>
    <message>
        <source>содержимое книги было изменено!</source>
        <translation>the text of the book has changed!</translation>
    </message>
    <message>
        <source>Файл повреждён: uuid папок дублируются</source>
        <translation>The file is damaged: folder uuids repeat</translation>
    </message>
    <message>
        <source>Файл повреждён: parentUuid не существует</source>
        <translation>The file is damaged: a parentUuid does not exist</translation>
    </message>
    <message>
        <source>Файл повреждён: folderUuid не существует</source>
        <translation>The file is damaged: a folderUuid does not exist</translation>
    </message>
    <message>
        <source>Папка для импорта больше не существует. Выберите другую папку.</source>
        <translation>The folder to import into no longer exists. Choose another folder.</translation>
    </message>
    <message>
        <source>Импорт избранного</source>
        <translation>Import of favorites</translation>
    </message>
    <message>
        <source>Не импортировано элементов: %1. Их названия или тексты длиннее, чем бывают у избранного.</source>
        <translation>Items not imported: %1. Their names or texts are longer than favorites have.</translation>
    </message>
</context>
<context>
    <name>tarnolix::IndexWriterThread</name>
    <message>
        <source>Поисковый индекс недоступен, программа будет закрыта.
Ошибка: %1</source>
        <translation>The search index is unavailable; the program will close.
Error: %1</translation>
    </message>
</context>
<context>
    <name>tarnolix::IndexWriterThreadImpl</name>
    <message>
        <source>Требуется переиндексация!</source>
        <translation>Reindexing is required!</translation>
    </message>
</context>
<context>
    <name>FavoriteDlg</name>
    <message>
        <source>Добавить в избранное</source>
        <translation>Add to favorites</translation>
    </message>
    <message>
        <source>Редактировать избранное</source>
        <translation>Edit favorite</translation>
    </message>
    <message>
        <source>Tarnolix</source>
        <translation>Tarnolix</translation>
    </message>
    <message>
        <source>Нужно указать заголовок для избранного!</source>
        <translation>The favorite needs a title!</translation>
    </message>
    <message>
        <source>Не выбрана папка для избранного!</source>
        <translation>No folder is chosen for the favorite!</translation>
    </message>
    <message>
        <source>Заголовок</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Закладка с таким именем уже существует.
Советуем использовать уникальные имена</source>
        <translation>A bookmark with this name already exists.
We recommend unique names</translation>
    </message>
    <message>
        <source>Вставить название</source>
        <translation>Insert the name</translation>
    </message>
    <message>
        <source>Заметка</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Напишите заметку для удобства</source>
        <translation>Write a note for convenience</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>FavoritesCatalogTree</name>
    <message>
        <source>Новая папка</source>
        <translation>New folder</translation>
    </message>
    <message>
        <source>Вы действительно хотите удалить папку и всё содержимое?</source>
        <translation>Do you really want to delete the folder and all its contents?</translation>
    </message>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Переименовать</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>FavoriteNotePopup</name>
    <message>
        <source>Редактировать</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Вы действительно хотите удалить избранное?</source>
        <translation>Do you really want to delete the favorite?</translation>
    </message>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>FavoritesPageItemMenu</name>
    <message>
        <source>Удалить папку и всё содержимое?</source>
        <translation>Delete the folder and all its contents?</translation>
    </message>
    <message>
        <source>Удалить избранное этой книги?</source>
        <translation>Delete the favorites of this book?</translation>
    </message>
    <message>
        <source>Удалить избранное?</source>
        <translation>Delete the favorite?</translation>
    </message>
    <message>
        <source>Скопировать в буфер обмена</source>
        <translation>Copy to clipboard</translation>
    </message>
    <message>
        <source>Редактировать</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Переименовать</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Экспорт</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Введите новое название:</source>
        <translation>Enter the new name:</translation>
    </message>
</context>
<context>
    <name>FavoritesLogic</name>
    <message>
        <source>Ничего не найдено!</source>
        <translation>Nothing found!</translation>
    </message>
</context>
<context>
    <name>FavoritesExportDlg</name>
    <message>
        <source>Экспорт избранного</source>
        <translation>Export favorites</translation>
    </message>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Всего элементов: %1.</source>
        <translation>Items in all: %1.</translation>
    </message>
    <message>
        <source>Вы хотите экспортировать всё избранное?</source>
        <translation>Do you want to export all favorites?</translation>
    </message>
    <message>
        <source>Вы хотите экпортировать папку &quot;%1&quot;?</source>
        <translation>Do you want to export the folder &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>Вы хотите экпортировать всё избранное из книги &quot;%1&quot;?</source>
        <translation>Do you want to export all favorites of the book &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>Вы хотите экспортировать избранное?</source>
        <translation>Do you want to export the favorite?</translation>
    </message>
    <message>
        <source>Выберите файл для сохранения</source>
        <translation>Choose the file to save</translation>
    </message>
    <message>
        <source>Tarnolix избранное (*.tlxf)</source>
        <translation>Tarnolix favorites (*.tlxf)</translation>
    </message>
</context>
<context>
    <name>FavoritesImportSelectFileDlg</name>
    <message>
        <source>Импорт избранного</source>
        <translation>Import favorites</translation>
    </message>
    <message>
        <source>Для импорта &quot;избранного&quot; другого пользователя выберите переданный вам файл</source>
        <translation>To import another reader&apos;s &quot;favorites&quot;, choose the file you were given</translation>
    </message>
    <message>
        <source>Выбрать файл</source>
        <translation>Choose a file</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Выберите файл</source>
        <translation>Choose a file</translation>
    </message>
    <message>
        <source>Tarnolix избранное (*.tlxf)</source>
        <translation>Tarnolix favorites (*.tlxf)</translation>
    </message>
</context>
<context>
    <name>FavoritesImportDlg</name>
    <message>
        <source>Импорт избранного</source>
        <translation>Import favorites</translation>
    </message>
    <message>
        <source>Не выбрана папка для избранного!</source>
        <translation>No folder is chosen for the favorites!</translation>
    </message>
    <message>
        <source>Выберите папку для импорта</source>
        <translation>Choose the folder to import into</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Импорт</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Импорт: %1%</source>
        <translation>Importing: %1%</translation>
    </message>
</context>
<context>
    <name>WebContextMenu</name>
    <message>
        <source>Открыть в новой вкладке</source>
        <translation>Open in a new tab</translation>
    </message>
    <message>
        <source>Назад</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Вперёд</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Вырезать</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Копировать с источником</source>
        <translation>Copy with source</translation>
    </message>
    <message>
        <source>Вставить</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Выделить всё</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Добавить в избранное</source>
        <translation>Add to favorites</translation>
    </message>
    <message>
        <source>Экспорт всего избранного</source>
        <translation>Export all favorites</translation>
    </message>
    <message>
        <source>Перевести онлайн</source>
        <translation>Translate online</translation>
    </message>
    <message>
        <source>Убрать выделение</source>
        <translation>Clear selection</translation>
    </message>
    <message>
        <source>Сохранить страницу</source>
        <translation>Save page</translation>
    </message>
</context>
<context>
    <name>RequestSearchPageStatus</name>
    <message>
        <source>Поиск</source>
        <translation>Search</translation>
    </message>
    <message>
        <source> - Поиск</source>
        <translation> - Search</translation>
    </message>
    <message>
        <source>Ошибка при поиске</source>
        <translation>Search error</translation>
    </message>
</context>
<context>
    <name>WBWSearchPageStatus</name>
    <message>
        <source>Библиотека изменилась или недоступна. Повторите поиск после обновления.</source>
        <translation>The library has changed or is unavailable. Repeat the search after the update.</translation>
    </message>
</context>
<context>
    <name>tarnolix::WordByWordSearcher</name>
    <message>
        <source>Режим не поддерживается!</source>
        <translation>Mode not supported!</translation>
    </message>
    <message>
        <source>Ничего не указано!</source>
        <translation>Nothing specified!</translation>
    </message>
</context>
<context>
    <name>ViewControl</name>
    <message>
        <source>Книга не найдена</source>
        <translation>Book not found</translation>
    </message>
    <message>
        <source>Раздел</source>
        <translation>Section</translation>
    </message>
    <message>
        <source>Глава</source>
        <translation>Chapter</translation>
    </message>
    <message>
        <source>Стих</source>
        <translation>Verse</translation>
    </message>
</context>
<context>
    <name>ColorModeControl</name>
    <message>
        <source>Цветовой режим:</source>
        <translation>Colour mode:</translation>
    </message>
</context>
<context>
    <name>BookInfo</name>
    <message>
        <source>Авторы:</source>
        <translation>Authors:</translation>
    </message>
    <message>
        <source>Автор:</source>
        <translation>Author:</translation>
    </message>
    <message>
        <source>Комментарий: </source>
        <translation>Commentary: </translation>
    </message>
    <message>
        <source>Книга в категориях:</source>
        <translation>Book in categories:</translation>
    </message>
</context>
<context>
    <name>LinkedBooks</name>
    <message>
        <source>рус</source>
        <translation>rus</translation>
    </message>
    <message>
        <source>eng</source>
        <translation>eng</translation>
    </message>
    <message>
        <source>san</source>
        <translation>san</translation>
    </message>
    <message>
        <source>Текст </source>
        <translation>Text </translation>
    </message>
    <message>
        <source> в других книгах</source>
        <translation> in other books</translation>
    </message>
</context>
</TS>
