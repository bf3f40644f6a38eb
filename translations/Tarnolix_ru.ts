<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Russian is the interface's source language: this file holds only the
     plural forms that a source text cannot carry, and the Russian of the
     few source texts written in English (the converter's scheme names). -->
<TS version="2.1" language="ru_RU" sourcelanguage="ru_RU">
<context>
    <name>HTMLCreator</name>
    <message numerus="yes">
        <source>%n элемент</source>
        <translation>
            <numerusform>%n элемент</numerusform>
            <numerusform>%n элемента</numerusform>
            <numerusform>%n элементов</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n элемента</source>
        <translation>
            <numerusform>%n элемент</numerusform>
            <numerusform>%n элемента</numerusform>
            <numerusform>%n элементов</numerusform>
        </translation>
    </message>
    <message>
        <source>Cyrillic (Russian)</source>
        <translation>Кириллица (русская)</translation>
    </message>
    <message>
        <source>Cyrillic IAST (Russian)</source>
        <translation>Кириллица IAST (русская)</translation>
    </message>
    <message>
        <source>Cyrillic (Ukrainian)</source>
        <translation>Кириллица (украинская)</translation>
    </message>
</context>
</TS>
