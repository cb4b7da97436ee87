// Keeps the page and its files for playing offline. A new build has a new version, which
// replaces the cache; until then the network answers first and the cache when it cannot.
"use strict";

var kVersion = "catcrowd-@VERSION@";
var kFiles = ["./", "index.html", "page.js", "catcrowd.js", "catcrowd.wasm", "catcrowd.data",
              "pictures.json", "manifest.json", "icon.svg", "icon-192.png", "icon-512.png"];

self.addEventListener("install", function (event) {
  event.waitUntil(caches.open(kVersion).then(function (cache) {
    return cache.addAll(kFiles);
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) { return name !== kVersion; })
      .map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener("fetch", function (event) {
  if (event.request.method !== "GET") {
    return;
  }
  event.respondWith(fetch(event.request).then(function (response) {
    if (response.ok) {
      var copy = response.clone();
      caches.open(kVersion).then(function (cache) { cache.put(event.request, copy); });
    }
    return response;
  }).catch(function () {
    return caches.match(event.request, { ignoreSearch: true });
  }));
});
