// Opened by tst_webalbum in headless Chromium (with file access between files): loads each
// page of an album in a frame of the given width, waits for its pictures, and writes what it
// found into #result as JSON, which --dump-dom prints.
'use strict';
(async function () {
  const out = { pages: {}, failures: [] };
  function settle(el) {
    if (el.complete) return Promise.resolve();
    return new Promise(function (r) { el.addEventListener('load', r); el.addEventListener('error', r); });
  }
  async function look(url, width, search) {
    const frame = document.createElement('iframe');
    frame.style.width = width + 'px';
    frame.style.height = '900px';
    const loaded = new Promise(function (r) { frame.addEventListener('load', r); });
    frame.src = url;
    document.body.appendChild(frame);
    await loaded;
    const d = frame.contentDocument;
    const w = frame.contentWindow;
    const images = Array.from(d.images);
    await Promise.all(images.map(settle));
    const page = {
      width: width,
      title: d.title,
      scrollWidth: d.documentElement.scrollWidth,
      links: Array.from(d.querySelectorAll('a[href]')).map(function (a) {
        return { href: a.href, external: a.relList.contains('external'), inText: !!a.closest('.text') };
      }),
      loads: Array.from(d.querySelectorAll('img[src], video[src], audio[src], source[src], script[src], link[href]'))
        .map(function (e) { return e.src || e.href; }),
      images: images.map(function (i) { return { src: i.src, naturalWidth: i.naturalWidth, alt: i.getAttribute('alt') }; }),
      videos: d.querySelectorAll('video').length,
      audios: d.querySelectorAll('audio').length,
      textTables: d.querySelectorAll('.text table').length,
      textListItems: d.querySelectorAll('.text ul li, .text ol li').length,
      searchBox: !!d.getElementById('sok'),
      headings: Array.from(d.querySelectorAll('.trad .rubrik')).map(function (s) { return s.textContent; }),
      persons: Array.from(d.querySelectorAll('.trad .person')).map(function (s) { return s.textContent; }),
    };
    if (search) {
      const box = d.getElementById('sok');
      box.value = search;
      box.dispatchEvent(new w.Event('input'));
      page.hits = Array.from(d.querySelectorAll('#traffar a')).map(function (a) {
        return { name: a.firstChild.textContent, href: a.href };
      });
      // The arrow key goes from the box to the first hit, Escape back and empties it.
      box.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
      page.focusAfterArrow = d.activeElement.firstChild ? d.activeElement.firstChild.textContent : '';
      d.activeElement.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      page.afterEscape = { focus: d.activeElement.id, value: box.value, hidden: d.getElementById('traffar').hidden };
    }
    frame.remove();
    return page;
  }
  try {
    for (const [url, width, search] of window.ALBUM_PAGES)
      out.pages[url + ' @' + width] = await look(url, width, search);
  } catch (e) {
    out.failures.push(String(e));
  }
  document.getElementById('result').textContent = JSON.stringify(out);
})();
