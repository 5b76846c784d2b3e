// @ts-check
// The command channel to the native side: a POST per call to the
// application's own scheme, carrying this window's secret token. JSON
// arguments travel as a JSON body, bytes as a raw body with the caller's
// headers; the answer is JSON or an ArrayBuffer, a refusal a JSON value.
// Large byte answers do not come in the response: the native side hands them
// to this page directly, and the response names them by an id.

/** Path prefix of application commands. */
export const COMMAND_PREFIX = '/__ipc/';
/** Path prefix of framework operations ("<plugin>|<operation>"). */
export const PLUGIN_PREFIX = '/__plugin/';
/** Header that proves a request comes from this window's bridge. */
export const TOKEN_HEADER = 'x-qb-token';
/** Type of an answer whose body is the id of bytes handed to the page. */
export const HANDED_BYTES_TYPE = 'application/x-quillbox-page-bytes';

/** @typedef {(id: string) => ArrayBuffer | undefined} TakeBytes */

/**
 * @param {unknown} value
 * @returns {value is ArrayBuffer | ArrayBufferView}
 */
export function isBytes(value) {
  return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
}

/**
 * Builds the fetch arguments of one call.
 * @param {string} prefix COMMAND_PREFIX or PLUGIN_PREFIX
 * @param {string} name
 * @param {unknown} argsOrBytes a JSON object of arguments, or bytes
 * @param {{headers?: Record<string, string>}} options extra headers (raw bodies)
 * @param {string} token
 * @returns {{url: string, init: RequestInit}}
 */
export function buildRequest(prefix, name, argsOrBytes, options, token) {
  /** @type {Record<string, string>} */
  const headers = {};
  /** @type {BodyInit} */
  let body;
  if (isBytes(argsOrBytes)) {
    Object.assign(headers, options.headers ?? {}, { 'content-type': 'application/octet-stream' });
    body = /** @type {BodyInit} */ (argsOrBytes);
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
 * @param {TakeBytes} takeBytes takes bytes handed to the page, by id
 * @returns {Promise<unknown>}
 */
export async function readAnswer(response, takeBytes) {
  const type = response.headers.get('content-type') ?? '';
  if (response.ok && type.startsWith('application/octet-stream')) return response.arrayBuffer();
  if (response.ok && type.startsWith(HANDED_BYTES_TYPE)) {
    const bytes = takeBytes(await response.text());
    if (!(bytes instanceof ArrayBuffer)) throw 'internal error: the answer\'s bytes did not reach the page';
    // The native side filled this buffer, which pins it: a copy can be
    // transferred (to a worker), as any answer can.
    return bytes.slice(0);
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
 * @param {TakeBytes} takeBytes
 */
export function createCaller(fetchFn, token, prefix, takeBytes) {
  /**
   * @param {string} name
   * @param {unknown} [argsOrBytes]
   * @param {{headers?: Record<string, string>}} [options]
   */
  return async function call(name, argsOrBytes, options = {}) {
    const { url, init } = buildRequest(prefix, name, argsOrBytes, options, token);
    let response;
    try {
      response = await fetchFn(url, init);
    } catch (error) {
      throw String(error);
    }
    return readAnswer(response, takeBytes);
  };
}
