'use strict';
// The page around kolvex-7p's core: it hands the files the user gives to
// the tool (built to WebAssembly, above), runs the tool's own command, shows
// what the tool said and offers every file it wrote as a download. What is
// decoded, reported or refused, and under which names, is the tool's.
(() => {
  // The largest input the tool reads (its own limit, 256 MiB): a larger
  // file is not read into the page, the tool refuses it by its size.
  const kMaxInputBytes = 256 * 1024 * 1024;

  const $ = (id) => document.getElementById(id);
  const coreReady = createKolvexCore();

  // --- the core: files in, one command, files out ---------------------

  function copyIn(core, bytes) {
    const pointer = core._malloc(Math.max(bytes.length, 1));
    core.HEAPU8.set(bytes, pointer);
    return pointer;
  }

  function withText(core, text, use) {
    const bytes = new TextEncoder().encode(text);
    const pointer = copyIn(core, bytes);
    try {
      return use(pointer, bytes.length);
    } finally {
      core._free(pointer);
    }
  }

  function bufferBytes(core) {
    const pointer = core._pageBufferData();
    return core.HEAPU8.slice(pointer, pointer + core._pageBufferSize());
  }

  // One command over `inputs` ({path, file}); the result as the core
  // gives it, with the bytes of each file it wrote.
  async function runCommand(args, inputs) {
    const core = await coreReady;
    core._pageReset();
    for (const input of inputs) {
      const file = input.file;
      const tooLarge = file.size > kMaxInputBytes;
      const bytes = tooLarge ? new Uint8Array(0)
                             : new Uint8Array(await file.arrayBuffer());
      const pointer = copyIn(core, bytes);
      try {
        withText(core, input.path, (path, length) =>
          core._pageAddInput(path, length, pointer, bytes.length,
                             file.lastModified / 1000, file.size));
      } finally {
        core._free(pointer);
      }
    }
    const joined = args.join('\0');
    const started = performance.now();
    const status = withText(core, joined, (pointer, length) =>
      core._pageRun(pointer, length));
    const runMs = performance.now() - started;
    const result = JSON.parse(new TextDecoder().decode(bufferBytes(core)));
    result.status = status;
    for (const file of result.files) {
      core._pageFile(file.index);
      file.bytes = bufferBytes(core);
    }
    if (result.parts) {
      core._pagePartsZip();
      result.parts.zipBytes = bufferBytes(core);
      core._pagePartsText();
      result.parts.textBytes = bufferBytes(core);
    }
    for (const file of result.files) {
      if (!file.zip) continue;
      core._pageFileZip(file.index);
      file.zipBytes = bufferBytes(core);
    }
    result.runMs = runMs;
    return result;
  }

  // Inputs named by the files' own names; a name given twice gets a
  // directory of its own, so that the tool reads both. They follow '--', so
  // a file named like an option ("-q.txt") is read as a file.
  function inputsOf(files) {
    const seen = new Map();
    return files.map((file) => {
      const count = (seen.get(file.name) || 0) + 1;
      seen.set(file.name, count);
      return { path: count === 1 ? file.name : count + '/' + file.name, file };
    });
  }

  // --- showing a result -------------------------------------------------

  let offered = [];  // object URLs of the downloads on show

  function element(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes || {})) {
      if (key === 'class') node.className = value;
      else node.setAttribute(key, value);
    }
    for (const child of children) {
      if (child === null || child === undefined) continue;
      node.append(child);
    }
    return node;
  }

  function download(name, bytes, label, type) {
    const url = URL.createObjectURL(
      new Blob([bytes], { type: type || 'application/octet-stream' }));
    offered.push(url);
    return element('a', { class: 'download', href: url, download: name },
                   label || 'Download ' + name);
  }

  async function copyText(text, button) {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      const area = element('textarea', { class: 'copy-area' });
      area.value = text;
      document.body.append(area);
      area.select();
      document.execCommand('copy');
      area.remove();
    }
    const before = button.textContent;
    button.textContent = 'Copied';
    setTimeout(() => { button.textContent = before; }, 1500);
  }

  function field(label, value, copyLabel) {
    const button = element('button', { type: 'button', class: 'plain copy',
                                       'data-copy': value,
                                       'aria-label': copyLabel },
                           'Copy');
    button.addEventListener('click', () => copyText(value, button));
    return element('div', { class: 'field' },
                   element('span', { class: 'label' }, label),
                   element('span', { class: 'value name' }, value), button);
  }

  function messagesOf(result) {
    const box = element('div', { class: 'messages', role: 'status' });
    for (const message of result.messages) {
      box.append(element('span', message.err ? { class: 'err' } : {},
                         message.text));
    }
    return box;
  }

  function sizeAndTime(file) {
    return file.size + (file.size === 1 ? ' byte' : ' bytes') +
           (file.time ? ', ' + file.time : '');
  }

  function decodedCard(file) {
    return element('div', { class: 'file decoded' },
      element('h3', { class: 'name' }, file.name),
      element('p', {}, 'Written: ' + sizeAndTime(file)),
      file.download ? download(file.download, file.bytes) : null,
      file.zip ? download(file.zip, file.zipBytes,
                          'Download ' + file.zip + ' (with its time stamp)',
                          'application/zip') : null);
  }

  function sendCard(file, what) {
    const card = element('div', { class: 'file ' + file.kind },
      element('h3', { class: 'name' }, file.name),
      element('p', {}, what),
      file.download ? download(file.download, file.bytes, null, 'text/plain')
                    : null,
      field('Title:', file.title, 'Copy the title ' + file.title));
    card.append(file.address
      ? field('Send it to:', file.address, 'Copy the address ' + file.address)
      : element('p', {}, 'Send it to the station that sent ' +
                (file.kind === 'report' ? 'the parts.' : 'the report.')));
    return card;
  }

  function partsCard(result) {
    const parts = result.files.filter((file) => file.kind === 'part');
    const list = element('ol', { class: 'parts' });
    for (const part of parts) {
      list.append(element('li', {}, element('span', { class: 'name' },
                                            part.title + ' '),
                          part.download ? download(part.download, part.bytes,
                                                   'Download ' + part.download,
                                                   'text/plain')
                                        : null));
    }
    return element('div', { class: 'file parts' },
      element('h3', {}, parts.length === 1 ? 'The part'
                                           : 'The ' + parts.length + ' parts'),
      element('p', {}, 'Send each as a message to the server, titled with ' +
                       'its name.'),
      result.parts.zip ? download(result.parts.zip, result.parts.zipBytes,
                                  'Download ' + result.parts.zip +
                                  ' (every part)', 'application/zip') : null,
      result.parts.text ? download(result.parts.text, result.parts.textBytes,
                                   'Download ' + result.parts.text +
                                   ' (every part in one text)', 'text/plain')
                        : null,
      element('details', {}, element('summary', {}, 'Each part on its own'),
              list));
  }

  function show(box, result) {
    for (const url of offered.splice(0)) URL.revokeObjectURL(url);
    box.replaceChildren(messagesOf(result));
    box.dataset.exit = String(result.exit);
    if (result.parts) box.append(partsCard(result));
    for (const file of result.files) {
      if (file.kind === 'decoded') box.append(decodedCard(file));
      if (file.kind === 'report') {
        box.append(sendCard(file, 'The error report: send it, and decode ' +
                                  'again with the correction that comes back.'));
      }
      if (file.kind === 'correction') {
        box.append(sendCard(file, 'The correction: send it to the server.'));
      }
    }
    box.dataset.state = 'done';
  }

  async function runInto(box, args, inputs) {
    box.dataset.state = 'working';
    box.replaceChildren(element('p', { class: 'working' }, 'Working ...'));
    // Let the browser show it before the core takes the page's thread.
    await new Promise((resolve) => setTimeout(resolve, 20));
    try {
      const started = performance.now();
      const result = await runCommand(args, inputs);
      show(box, result);
      // How long the tool ran, and the whole task from reading the files
      // to the downloads on show.
      box.dataset.runMs = result.runMs.toFixed(0);
      box.dataset.totalMs = (performance.now() - started).toFixed(0);
    } catch (error) {
      box.replaceChildren(element('div', { class: 'messages' },
        element('span', { class: 'err' },
                'kolvex-7p: the page failed: ' + error + '\n')));
      box.dataset.state = 'failed';
    }
  }

  // --- the three tasks --------------------------------------------------

  // Which files a task holds: a drop leaves the picker showing none.
  function showChosen(id, named) {
    const line = $(id);
    line.textContent = named
      .map(([what, file]) => what + ': ' + (file ? file.name : 'none yet'))
      .join('; ');
    line.hidden = false;
  }

  const decodeFiles = [];
  function decodeMore(files) {
    if (files.length === 0) return;
    decodeFiles.push(...files);
    $('decode-names').textContent = decodeFiles.map((f) => f.name).join(', ');
    $('decode-inputs').hidden = false;
    const inputs = inputsOf(decodeFiles);
    runInto($('decode-result'),
            ['decode', '--', ...inputs.map((i) => i.path)],
            inputs);
  }
  $('decode-clear').addEventListener('click', () => {
    decodeFiles.length = 0;
    $('decode-files').value = '';
    $('decode-inputs').hidden = true;
    $('decode-result').replaceChildren();
    $('decode-files').focus();
  });

  let encodeFile = null;
  function encodeArgs() {
    const args = ['encode'];
    const name = $('encode-name').value.trim();
    if (name) args.push('--name', name);
    const size = $('encode-size').value;
    if (size !== 'default') args.push('--' + size, $('encode-count').value);
    return [...args, '--', encodeFile.name];
  }
  function encode() {
    if (!encodeFile) return;
    runInto($('encode-result'), encodeArgs(),
            [{ path: encodeFile.name, file: encodeFile }]);
  }
  function encodeThis(files) {
    if (files.length === 0) return;
    encodeFile = files[0];
    showChosen('encode-chosen', [['File to send', encodeFile]]);
    $('encode-run').disabled = false;
    encode();
  }
  $('encode-run').addEventListener('click', encode);
  $('encode-name').addEventListener('keydown', (event) => {
    if (event.key === 'Enter') encode();
  });
  $('encode-size').addEventListener('change', () => {
    const size = $('encode-size').value;
    $('encode-count').hidden = $('encode-count-label').hidden =
      size === 'default';
    $('encode-count').value = size === 'parts' ? '1' : '135';
    $('encode-count').max = size === 'parts' ? '255' : '512';
    $('encode-count-label').textContent =
      size === 'parts' ? 'Number of parts:' : 'Lines in a part:';
  });

  const correctFiles = { file: null, report: null };
  function correct() {
    const { file, report } = correctFiles;
    if (!file || !report) return;
    const inputs = inputsOf([file, report]);
    runInto($('correct-result'),
            ['correct', '--', inputs[0].path, inputs[1].path], inputs);
  }
  function correctWith(which) {
    return (files) => {
      if (files.length === 0) return;
      correctFiles[which] = files[0];
      showChosen('correct-chosen', [['File sent', correctFiles.file],
                                    ['Error report', correctFiles.report]]);
      correct();
    };
  }

  // Files come from a picker or a drop; both end in the same call.
  const takers = {
    'decode': decodeMore,
    'encode': encodeThis,
    'correct-file': correctWith('file'),
    'correct-report': correctWith('report'),
  };
  $('decode-files').addEventListener('change', (event) =>
    decodeMore([...event.target.files]));
  $('encode-file').addEventListener('change', (event) =>
    encodeThis([...event.target.files]));
  $('correct-file').addEventListener('change', (event) =>
    takers['correct-file']([...event.target.files]));
  $('correct-report').addEventListener('change', (event) =>
    takers['correct-report']([...event.target.files]));

  for (const zone of document.querySelectorAll('[data-drop]')) {
    zone.addEventListener('dragover', (event) => {
      event.preventDefault();
      zone.classList.add('over');
    });
    zone.addEventListener('dragleave', () => zone.classList.remove('over'));
    zone.addEventListener('drop', (event) => {
      event.preventDefault();
      event.stopPropagation();
      zone.classList.remove('over');
      takers[zone.dataset.drop]([...event.dataTransfer.files]);
    });
  }
  // A file dropped beside the zones is not opened in place of the page.
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => event.preventDefault());

  coreReady.then(() => { document.body.dataset.ready = 'yes'; },
    (error) => {
      document.body.dataset.ready = 'failed';
      $('decode-result').textContent =
        'This browser cannot run the page (' + error + ').';
    });
})();
