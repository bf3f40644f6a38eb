<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Russian is the interface's source language: this file holds only the
     plural forms that a source text cannot carry. -->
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
</context>
</TS>
