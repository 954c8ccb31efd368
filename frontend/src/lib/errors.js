/** A rejection as text: the back end's texts unchanged, others as the web view writes them. */
export function errorText(error) {
  return String(error);
}
