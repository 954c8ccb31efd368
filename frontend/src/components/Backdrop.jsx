// The two soft circles behind the History and Settings pages.
export default function Backdrop() {
  return (
    <>
      <div className="absolute -top-[50px] -right-[50px] w-64 h-64 rounded-full bg-orange-200 opacity-30 blur-3xl mix-blend-multiply pointer-events-none" />
      <div className="absolute -bottom-[50px] left-[200px] w-64 h-64 rounded-full bg-purple-200 opacity-30 blur-3xl mix-blend-multiply pointer-events-none" />
    </>
  );
}
