import { useEffect, useRef } from 'react';

/**
 * A ref that holds true while the component is on screen and false once it
 * has left. Work that finishes late (a command's answer, a timer, a decoded
 * recording) reads it before it touches the state of a page that is gone.
 */
export function useMounted() {
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
