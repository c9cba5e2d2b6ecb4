// ==UserScript==
// @name Tags </script> <!--
// @grant GM_addStyle
// @connect a.example
// @run-at document-end
// ==/UserScript==
var opener = "<!--", tag = "<script>";
