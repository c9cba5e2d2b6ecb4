// ==UserScript==
// @name Demo
// @name:zh-CN Demo zh
// @version 1.0.0-beta.2
// @match *://*/*
// @grant GM_xmlhttpRequest
// @require https://example.org/a.js
// @updateURL https://greasyfork.org/scripts/1/code/a.meta.js
// ==/UserScript==
console.log("</script>");
