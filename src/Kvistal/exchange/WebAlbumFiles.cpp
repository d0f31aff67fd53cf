/*
 * Supplies the two shared files the album's pages use: a stylesheet and a script, each returned as
 * fixed bytes, the same on every call. Neither function takes input or keeps state. The two are
 * tied to the page markup by names alone. The stylesheet styles classes such as topp, sok,
 * traffar, trad, kort and spelare. The script finds elements by the ids sok, traffar, oppna-alla
 * and stang-alla, and reads the person list from window.KV_PERSONER. A class or id renamed here
 * needs the same change in the markup that uses it.
 */
#include "WebAlbumFiles.h"

namespace kv::album
{

// Returns the stylesheet as one raw string literal, so its quotes and backslashes need no
// escaping. The skip link .hoppa sits 999px off the left edge until it gets focus. The search hits
// (.traffar) are placed under the top bar (top: 100% of the relatively positioned .topp) and
// scroll beyond 60% of the screen height. Below 40rem wide, the search takes a full row, the hits
// span the screen between .75rem margins, and the picture grid drops to two columns. In print, the
// bars, players and footer are hidden, and every tree branch is shown even when its details
// element is closed.
QByteArray StyleSheet()
{
    // The tree's colours are the program's: money green behind, persons cyan, headings
    // on the green; the chosen person purple.
    return QByteArrayLiteral(R"css(:root {
  --gron: #c0dcc0;
  --cyan: #00ffff;
  --lila: #800080;
  --text: #1b1b1b;
  --svag: #555;
  --kant: #9bb89b;
}
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; }
body {
  margin: 0;
  font-family: "DejaVu Sans", Verdana, Arial, sans-serif;
  font-size: 1rem;
  line-height: 1.5;
  color: var(--text);
  background: #f6faf6;
}
a { color: #004f8a; }
a:focus-visible, summary:focus-visible, input:focus-visible, button:focus-visible {
  outline: 3px solid var(--lila);
  outline-offset: 2px;
}
.hoppa { position: absolute; left: -999px; top: 0; background: #fff; padding: .5rem; }
.hoppa:focus { left: .5rem; z-index: 10; }
.topp {
  position: relative;
  display: flex;
  flex-wrap: wrap;
  align-items: center;
  gap: .5rem 1rem;
  padding: .6rem 1rem;
  background: var(--gron);
  border-bottom: 2px solid var(--kant);
}
.hem { font-weight: bold; font-size: 1.15rem; color: #000; text-decoration: none; }
.hem:hover { text-decoration: underline; }
.sok { margin-left: auto; display: flex; align-items: center; gap: .4rem; }
.sok label { font-size: .9rem; }
.sok input {
  font: inherit;
  width: 16rem;
  max-width: 55vw;
  padding: .3rem .5rem;
  border: 1px solid #7a947a;
  border-radius: 4px;
}
.traffar {
  position: absolute;
  right: 1rem;
  top: 100%;
  z-index: 5;
  width: 22rem;
  max-width: calc(100vw - 2rem);
  max-height: 60vh;
  overflow-y: auto;
  margin: 0;
  padding: .25rem 0;
  list-style: none;
  background: #fff;
  border: 1px solid #7a947a;
  box-shadow: 0 4px 12px rgba(0, 0, 0, .2);
}
.traffar[hidden] { display: none; }
.traffar a { display: block; padding: .35rem .75rem; text-decoration: none; color: #000; }
.traffar a:hover, .traffar a:focus { background: var(--cyan); outline: none; }
.traffar .tom { padding: .35rem .75rem; color: var(--svag); }
.traffar small { color: var(--svag); margin-left: .4rem; }
main { max-width: 62rem; margin: 0 auto; padding: 1rem; }
footer { max-width: 62rem; margin: 2rem auto 1rem; padding: 0 1rem; color: var(--svag); font-size: .85rem; }
h1 { font-size: 1.7rem; margin: .3rem 0 .8rem; }
h2 { font-size: 1.25rem; margin: 1.6rem 0 .6rem; border-bottom: 1px solid var(--kant); }
.stig { font-size: .9rem; color: var(--svag); margin-bottom: .5rem; }

/* The tree */
.verktyg { display: flex; gap: .5rem; margin: .5rem 0; }
.verktyg button {
  font: inherit; font-size: .9rem; padding: .25rem .7rem;
  background: #fff; border: 1px solid #7a947a; border-radius: 4px; cursor: pointer;
}
.trad {
  background: var(--gron);
  border: 2px inset var(--kant);
  padding: .5rem .5rem .5rem .25rem;
  overflow-x: auto;
}
.trad ul { list-style: none; margin: 0; padding-left: 1.2rem; }
.trad > ul { padding-left: 0; }
.trad li { margin: .1rem 0; white-space: nowrap; }
.trad summary { cursor: pointer; }
.trad li.lov { padding-left: 1.05rem; }
.trad .person { background: var(--cyan); color: #000; padding: 0 .3rem; text-decoration: none; }
.trad a.person:hover, .trad a.person:focus { background: var(--lila); color: #fff; }
.trad .dold { font-style: italic; background: #e0f0f0; }
.trad .rubrik { padding: 0 .3rem; }

/* A person */
.kort { display: flex; flex-wrap: wrap; gap: 1rem 1.5rem; align-items: flex-start; }
.portratt img { display: block; max-width: 100%; height: auto; border: 1px solid var(--kant); }
.portratt { flex: 0 1 14rem; }
.uppgifter { flex: 1 1 16rem; }
.fakta { display: grid; grid-template-columns: max-content 1fr; gap: .2rem 1rem; margin: 0; }
.fakta dt { font-weight: bold; }
.fakta dd { margin: 0; }
.levande { color: var(--svag); font-style: italic; }
.slakt dl { margin: 0; }
.slakt dt { font-weight: bold; margin-top: .5rem; }
.slakt dd { margin: 0; }
.slakt ul, .daglista { margin: .2rem 0; padding-left: 1.2rem; }
.daglista li { margin: .2rem 0; }
.antal { color: var(--svag); font-size: .9rem; }

/* An anniversary */
.text {
  background: #fff;
  border: 1px solid #d7e4d7;
  padding: 1rem;
  overflow-x: auto;
}
.text img { max-width: 100%; height: auto; }
.text table { border-collapse: collapse; max-width: 100%; }
.text td, .text th { padding: .2rem .4rem; }
.bildrutor {
  list-style: none;
  margin: 0;
  padding: 0;
  display: grid;
  grid-template-columns: repeat(auto-fill, minmax(10rem, 1fr));
  gap: 1rem;
}
figure { margin: 0; }
.bildrutor img { display: block; width: 100%; height: auto; border: 1px solid var(--kant); background: #fff; }
figcaption { font-size: .9rem; margin-top: .3rem; }
.spelare { margin: .5rem 0 1.2rem; }
.spelare video { display: block; width: 100%; max-width: 40rem; background: #000; }
.spelare audio { display: block; width: 100%; max-width: 30rem; }
.spela-ej { color: #8a0000; }
.blad { display: flex; justify-content: space-between; gap: 1rem; margin-top: 2rem; flex-wrap: wrap; }

@media (max-width: 40rem) {
  .topp { padding: .5rem .75rem; }
  .sok { margin-left: 0; width: 100%; }
  .sok input { flex: 1; width: auto; max-width: none; }
  .traffar { left: .75rem; right: .75rem; width: auto; max-width: none; }
  main { padding: .75rem; }
  h1 { font-size: 1.4rem; }
  .portratt { flex-basis: 100%; max-width: 16rem; }
  .bildrutor { grid-template-columns: repeat(2, 1fr); gap: .6rem; }
}

@media print {
  body { background: #fff; font-size: 11pt; }
  .topp, .hoppa, .verktyg, .blad, .traffar, footer, video, audio { display: none !important; }
  main { max-width: none; padding: 0; }
  a { color: #000; text-decoration: none; }
  .trad, .text { border: none; background: none; padding: 0; }
  .trad details > ul { display: block; }
  .trad .person { background: none; font-weight: bold; }
  figure, .text table, .kort { break-inside: avoid; }
  .bildrutor { grid-template-columns: repeat(3, 1fr); }
}
)css");
}

// Returns the pages' script: one function that runs as soon as it loads and keeps its state in
// local variables. Each entry of window.KV_PERSONER is read as n, the name searched and shown; u,
// the link; and an optional d, shown small after the name. With no such array the search finds
// nothing. Matching lowercases with the Swedish locale and needs every typed word somewhere in the
// name, so "ann sven" and "sven ann" find the same persons. At most 30 hits are kept, in the
// array's order: with 50 entries containing "berg", typing "berg" lists the first 30.
QByteArray Script()
{
    // Submitting the search form is cancelled and goes to the first hit instead, so Enter with no
    // hits stays on the page. The down arrow moves from the box into the hits and through them,
    // the up arrow from the first hit returns to the box, and Escape empties the box, which hides
    // the list. The page-wide keys are skipped while a field or player has focus or while Alt,
    // Ctrl or Meta is held, so "/" typed in the box stays text. The .verktyg toolbars get hidden =
    // false here. m.error is checked because a media error may come before the listeners are
    // added.
    return QByteArrayLiteral(R"js('use strict';
(function () {
  var box = document.getElementById('sok');
  var list = document.getElementById('traffar');
  var persons = window.KV_PERSONER || [];

  function words(text) {
    return text.toLocaleLowerCase('sv').split(/\s+/).filter(function (w) { return w; });
  }

  // Every word typed is a part of the name, in any order.
  function find(text) {
    var wanted = words(text);
    if (!wanted.length) return [];
    var hits = [];
    for (var i = 0; i < persons.length && hits.length < 30; i++) {
      var name = persons[i].n.toLocaleLowerCase('sv');
      if (wanted.every(function (w) { return name.indexOf(w) >= 0; })) hits.push(persons[i]);
    }
    return hits;
  }

  function links() { return Array.prototype.slice.call(list.querySelectorAll('a')); }

  function show() {
    var text = box.value;
    list.textContent = '';
    if (!words(text).length) { list.hidden = true; return; }
    var hits = find(text);
    if (!hits.length) {
      var none = document.createElement('li');
      none.className = 'tom';
      none.textContent = 'Ingen person heter så.';
      list.appendChild(none);
    }
    hits.forEach(function (p) {
      var li = document.createElement('li');
      var a = document.createElement('a');
      a.href = p.u;
      a.textContent = p.n;
      if (p.d) {
        var s = document.createElement('small');
        s.textContent = p.d;
        a.appendChild(s);
      }
      li.appendChild(a);
      list.appendChild(li);
    });
    list.hidden = false;
  }

  if (box && list) {
    box.addEventListener('input', show);
    box.form.addEventListener('submit', function (e) {
      e.preventDefault();
      var first = links()[0];
      if (first) window.location.href = first.href;
    });
    box.addEventListener('keydown', function (e) {
      if (e.key === 'ArrowDown' && links().length) { e.preventDefault(); links()[0].focus(); }
      if (e.key === 'Escape') { box.value = ''; show(); }
    });
    list.addEventListener('keydown', function (e) {
      var all = links();
      var at = all.indexOf(document.activeElement);
      if (e.key === 'ArrowDown' && at + 1 < all.length) { e.preventDefault(); all[at + 1].focus(); }
      if (e.key === 'ArrowUp') { e.preventDefault(); (at > 0 ? all[at - 1] : box).focus(); }
      if (e.key === 'Escape') { box.value = ''; show(); box.focus(); }
    });
    document.addEventListener('click', function (e) {
      if (!list.contains(e.target) && e.target !== box) list.hidden = true;
    });
  }

  // "/" goes to the search box; the arrows to the previous and next anniversary.
  document.addEventListener('keydown', function (e) {
    var typing = /^(INPUT|TEXTAREA|SELECT)$/.test(document.activeElement.tagName) ||
                 /^(VIDEO|AUDIO)$/.test(document.activeElement.tagName);
    if (typing || e.altKey || e.ctrlKey || e.metaKey) return;
    if (e.key === '/' && box) { e.preventDefault(); box.focus(); return; }
    var rel = e.key === 'ArrowLeft' ? 'prev' : e.key === 'ArrowRight' ? 'next' : '';
    var to = rel && document.querySelector('a[rel="' + rel + '"]');
    if (to) window.location.href = to.href;
  });

  // The whole tree opened or closed at once.
  function openAll(open) {
    document.querySelectorAll('.trad details').forEach(function (d) { d.open = open; });
  }
  var openButton = document.getElementById('oppna-alla');
  var closeButton = document.getElementById('stang-alla');
  if (openButton) openButton.addEventListener('click', function () { openAll(true); });
  if (closeButton) closeButton.addEventListener('click', function () { openAll(false); });
  document.querySelectorAll('.verktyg').forEach(function (v) { v.hidden = false; });

  // A film or a sound the browser cannot play: say so beside its download.
  document.querySelectorAll('.spelare video, .spelare audio').forEach(function (m) {
    function cannot() {
      var note = m.parentNode.querySelector('.spela-ej');
      if (note) note.hidden = false;
    }
    m.addEventListener('error', cannot);
    var source = m.querySelector('source');
    if (source) source.addEventListener('error', cannot);
    if (m.error) cannot();
  });
})();
)js");
}

} // namespace kv::album
