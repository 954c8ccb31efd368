const CORNERS = { large: 'rounded-3xl', small: 'rounded-2xl' };

/**
 * A white card of the pages: the surface colour, a white 2 px border and the
 * `shadow-neostyle` shadow, with corners of 2rem (`corners` "large") or of
 * 1.5rem ("small"). `as` names the element ("div" unless given); `className`
 * adds the card's own space and layout; further props go to the element.
 */
export default function Card({ as: Element = 'div', corners = 'large', className = '', children, ...rest }) {
  return (
    <Element className={`bg-surface ${CORNERS[corners]} shadow-neostyle border-2 border-white ${className}`} {...rest}>
      {children}
    </Element>
  );
}
