// @ts-check
// The command channel to the native side: a POST per call to the
// application's own scheme, carrying this window's secret token. JSON
// arguments travel as a JSON body, bytes as a raw body with the caller's
// headers; the answer is JSON or an ArrayBuffer, a refusal a JSON value.
// Large byte bodies go beside the request and the response where the page
// can: a body is handed to the native side first and the request names it by
// an id; an answer is handed to this page and the response names it.

/** Path prefix of application commands. */
export const COMMAND_PREFIX = '/__ipc/';
/** Path prefix of framework operations ("<plugin>|<operation>"). */
export const PLUGIN_PREFIX = '/__plugin/';
/** Header that proves a request comes from this window's bridge. */
export const TOKEN_HEADER = 'x-qb-token';
/** Type of an answer whose body is the id of bytes handed to the page. */
export const HANDED_BYTES_TYPE = 'application/x-quillbox-page-bytes';
/** Header of a request that names its body, handed over beside it, by id. */
export const HANDED_BODY_HEADER = 'x-qb-handed-body';
/** Raw bodies from this size on are handed over beside their request. */
export const HAND_OVER_MIN_BYTES = 64 * 1024;

/** Bodies are handed over in pieces of at most this size. */
export const HAND_OVER_PIECE_BYTES = 8 * 1024 * 1024;

/**
 * The native side's way of handing bytes to and from this page, where it has
 * one: `take` returns the answer handed over under an id, once; `give` hands
 * a body over, whole or in pieces (each but the last with `more` true, which
 * gives true), and the last piece's call resolves with its id (null when it
 * cannot).
 * @typedef {{
 *   take: (id: string) => ArrayBuffer | undefined,
 *   give: (bytes: ArrayBuffer | ArrayBufferView, more?: boolean) => Promise<string> | boolean | null,
 * }} PageBytes
 */

/** @type {PageBytes} */
export const NO_PAGE_BYTES = Object.freeze({ take: () => undefined, give: () => null });

/**
 * @param {unknown} value
 * @returns {value is ArrayBuffer | ArrayBufferView}
 */
export function isBytes(value) {
  return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
}

/**
 * Hands a body over in pieces copied into one buffer kept for the purpose:
 * the native side reads the buffer it is given, which pins that buffer, and
 * the caller's own must stay transferable; a buffer reused for every piece
 * also spares the memory of a whole copy.
 * @param {PageBytes['give']} give
 * @returns {(bytes: ArrayBuffer | ArrayBufferView) => Promise<string> | null}
 */
function pieceGiver(give) {
  /** @type {Uint8Array | null} */
  let staging = null;
  return (bytes) => {
    const source = ArrayBuffer.isView(bytes) ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength) : new Uint8Array(bytes);
    staging ??= new Uint8Array(HAND_OVER_PIECE_BYTES);
    for (let at = 0; ; at += HAND_OVER_PIECE_BYTES) {
      const piece = source.subarray(at, at + HAND_OVER_PIECE_BYTES);
      staging.set(piece);
      const more = at + piece.length < source.length;
      const given = give(staging.subarray(0, piece.length), more);
      if (!more) return given instanceof Promise ? given : null;
      if (given !== true) return null;
    }
  };
}

/**
 * Builds the fetch arguments of one call.
 * @param {string} prefix COMMAND_PREFIX or PLUGIN_PREFIX
 * @param {string} name
 * @param {unknown} argsOrBytes a JSON object of arguments, or bytes
 * @param {{headers?: Record<string, string>}} options extra headers (raw bodies)
 * @param {string} token
 * @param {string | null} [handedId] the id of the bytes when they were handed over
 * @returns {{url: string, init: RequestInit}}
 */
export function buildRequest(prefix, name, argsOrBytes, options, token, handedId = null) {
  /** @type {Record<string, string>} */
  const headers = {};
  /** @type {BodyInit} */
  let body;
  if (isBytes(argsOrBytes)) {
    for (const [header, value] of Object.entries(options.headers ?? {})) {
      // Only the bridge names handed-over bodies.
      if (header.toLowerCase() !== HANDED_BODY_HEADER) headers[header] = value;
    }
    headers['content-type'] = 'application/octet-stream';
    if (handedId !== null) headers[HANDED_BODY_HEADER] = handedId;
    body = /** @type {BodyInit} */ (handedId === null ? argsOrBytes : new Uint8Array(0));
  } else {
    headers['content-type'] = 'application/json';
    body = JSON.stringify(argsOrBytes ?? {});
  }
  // Set last, so no caller header can replace it.
  headers[TOKEN_HEADER] = token;
  return { url: prefix + encodeURIComponent(name), init: { method: 'POST', headers, body } };
}

/**
 * Turns the native answer into the call's result, or throws the refusal.
 * @param {Response} response
 * @param {PageBytes['take']} takeBytes takes bytes handed to the page, by id
 * @returns {Promise<unknown>}
 */
export async function readAnswer(response, takeBytes) {
  const type = response.headers.get('content-type') ?? '';
  if (response.ok && type.startsWith('application/octet-stream')) return response.arrayBuffer();
  if (response.ok && type.startsWith(HANDED_BYTES_TYPE)) {
    // The buffer is the page's own, transferable (to a worker) as any answer is.
    const bytes = takeBytes(await response.text());
    if (!(bytes instanceof ArrayBuffer)) throw "internal error: the answer's bytes did not reach the page";
    return bytes;
  }
  const text = await response.text();
  let value;
  try {
    value = text === '' ? null : JSON.parse(text);
  } catch {
    value = text;
  }
  if (!response.ok) throw value;
  return value;
}

/**
 * @param {typeof fetch} fetchFn
 * @param {string} token
 * @param {string} prefix
 * @param {PageBytes} pageBytes
 */
export function createCaller(fetchFn, token, prefix, pageBytes) {
  /**
   * @param {string} name
   * @param {unknown} [argsOrBytes]
   * @param {{headers?: Record<string, string>}} [options]
   */
  const giveBody = pieceGiver(pageBytes.give);
  return async function call(name, argsOrBytes, options = {}) {
    const giving = isBytes(argsOrBytes) && argsOrBytes.byteLength >= HAND_OVER_MIN_BYTES ? giveBody(argsOrBytes) : null;
    // A refusal of the handed-over body (such as TOO_LARGE) is the call's.
    const handedId = giving === null ? null : await giving;
    const { url, init } = buildRequest(prefix, name, argsOrBytes, options, token, handedId);
    let response;
    try {
      response = await fetchFn(url, init);
    } catch (error) {
      throw String(error);
    }
    return readAnswer(response, pageBytes.take);
  };
}
